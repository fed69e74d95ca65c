// What the user is asked about a server's key, and what trusting a changed host key leaves in the
// known hosts.
#include "publish/known_hosts.h"
#include "publish/peer_trust.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qvn::test {
namespace {

// previousKey is filled only together with changed, so a case cannot carry an old key while
// claiming a first meeting. nameMismatch stays empty unless a case passes one, and an empty one
// stands for a certificate that fits the name.
UnknownPeer Certificate(bool changed, std::string nameMismatch = {})
{
    UnknownPeer peer;
    peer.kind = UnknownPeer::Kind::Certificate;
    peer.key = "sha256//NEW=";
    peer.description = "SHA-256 fingerprint AB:CD, subject CN=shop.example";
    peer.changed = changed;
    peer.previousKey = changed ? "sha256//OLD=" : "";
    peer.nameMismatch = std::move(nameMismatch);
    return peer;
}

// Host keys are given in the SHA256: form, unlike the sha256// form of certificates, so a text
// built for the wrong kind shows up in the expected parts. nameMismatch keeps its default, as no
// host key case sets it.
UnknownPeer HostKey(bool changed)
{
    UnknownPeer peer;
    peer.kind = UnknownPeer::Kind::HostKey;
    peer.key = "SHA256:new";
    peer.description = "ssh-ed25519 key of shop.example";
    peer.changed = changed;
    peer.previousKey = changed ? "SHA256:old" : "";
    return peer;
}

TEST(TrustQuestion, AChangedKeyIsAWarningWithBothKeysAndWhatChanged)
{
    // holds lists parts the question must contain and lacks lists parts that must not appear. The
    // mismatch is checked both ways: without one, "name dialled" must be absent; with one, its
    // words follow "its key; and the certificate is" in the same sentence.
    const struct {
        const char* name;
        UnknownPeer peer;
        std::vector<std::string> holds;
        std::vector<std::string> lacks;
    } cases[] = {
        {"first certificate",
         Certificate(false),
         {"sha256//NEW=", "Trust this certificate"},
         {"Warning", "OLD"}},
        {"first host key", HostKey(false), {"SHA256:new", "not among your known hosts"}, {"Warning"}},
        {"changed certificate",
         Certificate(true),
         {"Warning: the server shows another certificate", "What changed: its key.",
          "Trusted until now: sha256//OLD=", "Shown now: sha256//NEW=", "fingerprint AB:CD"},
         {"name dialled"}},
        {"changed certificate for another name",
         Certificate(true, "for DNS:other.example, not for shop.example, the name dialled"),
         {"What changed: its key; and the certificate is for DNS:other.example, not for shop.example, the "
          "name dialled."},
         {}},
        {"changed host key",
         HostKey(true),
         {"Warning: the server's host key differs", "Trusted until now: SHA256:old", "Shown now: SHA256:new",
          "replace the old one in your known hosts?"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = TrustQuestionText(c.peer);
        for (const std::string& part : c.holds)
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const std::string& part : c.lacks)
            EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
        // A changed key must open with the warning, and a double carriage return must set a
        // paragraph apart, so the warning is not run together with the keys and the question.
        if (c.peer.changed) {
            EXPECT_TRUE(text.starts_with("Warning: ") && text.find("\r\r") != std::string::npos)
                << "the warning first, in a paragraph of its own";
        }
    }
}

TEST(TrustQuestion, ARefusalSaysSoWithoutCommandLineSyntax)
{
    // The refusal text is for somebody who has just answered a question, so neither the --trust
    // option nor the program's name may appear in it, whether or not the key had changed.
    for (const UnknownPeer& peer : {Certificate(true), HostKey(true), Certificate(false)}) {
        const std::string advice = RefusedPeerAdvice(peer);
        EXPECT_NE(advice.find("You did not trust"), std::string::npos) << advice;
        EXPECT_EQ(advice.find("--trust"), std::string::npos) << advice;
        EXPECT_EQ(advice.find("quorvane"), std::string::npos) << advice;
    }
    // UntrustedPeerAdvice is the counterpart: it must name the option followed by the exact key
    // the server showed, ready to be passed back.
    EXPECT_NE(UntrustedPeerAdvice(Certificate(false), "shop.qvn").find("--trust sha256//NEW="),
              std::string::npos)
        << "an unattended run still says how to trust it";
}

TEST(KnownHosts, FieldsNameAHostPlainlyOrHashed)
{
    const struct {
        const char* field;
        const char* host;
        bool names;
    } cases[] = {
        {"shop.example", "shop.example", true},
        {"www.shop.example,shop.example,10.0.0.1", "shop.example", true},
        {"shop.example", "[shop.example]:2222", false},
        {"[127.0.0.1]:2222", "[127.0.0.1]:2222", true},
        {"*.example", "shop.example", false},
        {"|1|AAECAwQFBgcICQoLDA0ODxAREhM=|zKYaAqmSav3Qxr2sffNqWFIcbe4=", "[127.0.0.1]:2222", true},
        {"|1|AAECAwQFBgcICQoLDA0ODxAREhM=|zKYaAqmSav3Qxr2sffNqWFIcbe4=", "127.0.0.1", false},
        {"|1|broken", "shop.example", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KnownHostsFieldNames(c.field, c.host), c.names) << c.field << " " << c.host;
}

TEST(KnownHosts, TrustingAChangedKeyReplacesOnlyThatHostsKeyOfThatType)
{
    // Of the six lines, two go: the plain ssh-ed25519 line of shop.example and the hashed one,
    // which names the same host. The comment, the other host, the ecdsa key and the @revoked line
    // stay in their order, and the new key is appended last. An empty return value means success.
    TempDir dir;
    const std::string file =
        dir.writeFile("known_hosts", "# mine\n"
                                     "other.example ssh-ed25519 AAAAother\n"
                                     "shop.example ssh-ed25519 AAAAold\n"
                                     "shop.example ecdsa-sha2-nistp256 AAAAecdsa\n"
                                     "|1|AAECAwQFBgcICQoLDA0ODxAREhM=|FOpeV4/6l6Pqbmj45Rd/frUxrKE= "
                                     "ssh-ed25519 AAAAoldhashed\n"
                                     "@revoked shop.example ssh-ed25519 AAAArevoked\n");
    // The mode is set explicitly so that the check at the end does not depend on the umask the
    // test happens to run under.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(ReplaceKnownHostKey(file, "shop.example", "ssh-ed25519", "AAAAnew"), "");
    EXPECT_EQ(ReadWholeFile(file), "# mine\n"
                                   "other.example ssh-ed25519 AAAAother\n"
                                   "shop.example ecdsa-sha2-nistp256 AAAAecdsa\n"
                                   "@revoked shop.example ssh-ed25519 AAAArevoked\n"
                                   "shop.example ssh-ed25519 AAAAnew\n");
    // st_mode also holds the file type, so the mask 0777 leaves just the permission bits to
    // compare.
    struct stat facts {};
    ASSERT_EQ(stat(file.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u) << "the user's file keeps its mode";
}

} // namespace
} // namespace qvn::test
