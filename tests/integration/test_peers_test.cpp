// The servers that the FTPS and SFTP tests run against, each logged into and given one file by
// libcurl itself: proof that the fixtures work on a fresh machine.
#include "support/curl_client.h"
#include "support/ftp_servers.h"
#include "support/ssh_servers.h"
#include "support/test_certificates.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Tree = std::map<std::string, std::string>;
// Ends in CRLF, so the exact comparison after an upload also fails if a transfer changes line
// ends.
const std::string kPage = "<html>home</html>\r\n";

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives the index of the first line with this prefix, or lines.size() when none has it. A missing
// line therefore ranks behind every line that is there.
std::ptrdiff_t Position(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& line) { return line.starts_with(prefix); }) -
           lines.begin();
}

// One row of the table for FtpPeerSmoke. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits and underscores.
struct FtpPeer {
    std::string name;
    bool tls;
    bool tlsAtMost12;
    // Gives back the running server, or null with the reason in the last argument; the test then
    // skips instead of failing.
    std::function<std::unique_ptr<FtpServer>(const std::string&, const FtpLogin&, std::string&)> start;
};

// GoogleTest finds this through the namespace of FtpPeer and prints the name in its messages;
// without it the parameter would show up as raw bytes.
std::ostream& operator<<(std::ostream& out, const FtpPeer& peer)
{
    return out << peer.name;
}

// The members are built in the order they stand: root is a folder inside dir, so dir has to come
// first. Each test gets a fresh folder and a fresh password.
class FtpPeerSmoke : public testing::TestWithParam<FtpPeer> {
  protected:
    TempDir dir;
    std::string root = dir.makeFolder("server");
    FtpLogin login{"qvn", RandomPassword()};
};

TEST_P(FtpPeerSmoke, LogsInAndStoresOneFile)
{
    std::string whyNot;
    const auto server = GetParam().start(root, login, whyNot);
    if (!server)
        GTEST_SKIP() << GetParam().name << " left out: " << whyNot;
    // The path in the URL is the name the upload gets, directly in the server's root, which is
    // where the tree is checked below.
    CurlRequest request =
        LoginRequest("ftp://" + server->address() + "/index.html", login.user, login.password);
    request.upload = kPage;
    request.requireTls = GetParam().tls;
    request.tlsAtMost12 = GetParam().tlsAtMost12;
    // Set for every row, also for the one without TLS, where requireTls is false.
    request.caFile = SharedTestCertificates().caFile();
    const CurlResult result = RunCurl(request);
    // Stops here on failure, since the tree and the commands say little about an upload that broke
    // off. The message shows both sides of the talk: the replies curl got and the commands the
    // server noted.
    ASSERT_TRUE(result.ok()) << result.error << "\n"
                             << testing::PrintToString(result.replies)
                             << testing::PrintToString(server->commands());
    // Compares the whole tree, so a leftover temporary file or a second copy fails the test as
    // well as wrong content.
    EXPECT_EQ(TreeContents(root), (Tree{{"index.html", kPage}}));

    const auto commands = server->commands();
    EXPECT_TRUE(Has(commands, "STOR index.html")) << testing::PrintToString(commands);
    // The server's log has to show the password masked; the loop below makes sure that it does not
    // appear inside another command either.
    EXPECT_TRUE(Has(commands, "PASS ****")) << testing::PrintToString(commands);
    for (const auto& command : commands)
        EXPECT_EQ(command.find(login.password), std::string::npos) << command;
    if (GetParam().tls) {
        // The login must come after the switch to TLS, or the password would cross the wire in the
        // clear. Without an AUTH line its position is commands.size(), which is not less than that
        // of USER, so the check fails then too.
        EXPECT_LT(Position(commands, "AUTH "), Position(commands, "USER "))
            << testing::PrintToString(commands);
        // AUTH protects the control connection alone; PROT P is what asks for an encrypted data
        // connection, over which the file goes.
        EXPECT_TRUE(Has(commands, "PROT P")) << testing::PrintToString(commands);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpPeerSmoke,
    testing::Values(FtpPeer{"pyftpdlib_tls", true, false,
                            [](const std::string& root, const FtpLogin& login, std::string&) {
                                return FtpServer::StartPyftpdlibTls(root, login,
                                                                    SharedTestCertificates().server());
                            }},
                    FtpPeer{"vsftpd_tls", true, true,
                            [](const std::string& root, const FtpLogin& login, std::string& whyNot) {
                                return FtpServer::StartVsftpdTls(root, login,
                                                                 SharedTestCertificates().server(), whyNot);
                            }},
                    FtpPeer{"proftpd", false, false,
                            [](const std::string& root, const FtpLogin& login, std::string& whyNot) {
                                // The null certificate makes this the row for plain FTP; the next
                                // row starts the same server with a certificate.
                                return FtpServer::StartProftpd(root, login, nullptr, whyNot);
                            }},
                    FtpPeer{"proftpd_tls", true, false,
                            [](const std::string& root, const FtpLogin& login, std::string& whyNot) {
                                return FtpServer::StartProftpd(root, login,
                                                               &SharedTestCertificates().server(), whyNot);
                            }},
                    FtpPeer{"scripted_tls", true, false,
                            [](const std::string& root, const FtpLogin& login, std::string&) {
                                ScriptedFaults abilities;
                                // A pointer to the shared certificate, not to a local copy, so it
                                // does not dangle when this lambda returns.
                                abilities.tls = &SharedTestCertificates().server();
                                return FtpServer::StartScripted(root, login, abilities);
                            }}),
    [](const testing::TestParamInfo<FtpPeer>& test) { return test.param.name; });

TEST(TlsCertificates, OnlyTheCaOrTheRightPinLetsTheClientIn)
{
    TempDir dir;
    const FtpLogin login{"qvn", RandomPassword()};
    const auto& certificates = SharedTestCertificates();
    // The server shows the self-signed certificate here, not the one from server() that the smoke
    // test uses, so the shared CA file cannot vouch for it.
    const auto server =
        FtpServer::StartPyftpdlibTls(dir.makeFolder("server"), login, certificates.selfSigned());
    // Each row sets either a CA file or a pin. The server stays the same, so the different
    // outcomes come from the client's settings alone.
    const struct {
        std::string caFile;
        std::string pin;
        bool accepted;
    } cases[] = {
        {certificates.caFile(), "", false},                 // no CA signed it
        {"", certificates.selfSigned().publicKeyPin, true}, // its own key
        {"", certificates.server().publicKeyPin, false},    // another key
    };
    for (const auto& c : cases) {
        // One of the two is empty in each row, so the joined text still tells which row failed.
        SCOPED_TRACE(c.caFile + c.pin);
        CurlRequest request = LoginRequest("ftp://" + server->address() + "/", login.user, login.password);
        request.requireTls = true;
        request.caFile = c.caFile;
        request.pinnedPublicKey = c.pin;
        const CurlResult result = RunCurl(request);
        EXPECT_EQ(result.ok(), c.accepted) << result.error;
    }
    // The prefix is how libcurl marks a pin given as a SHA-256 hash of the public key.
    EXPECT_EQ(certificates.server().publicKeyPin.rfind("sha256//", 0), 0u);
    // If both certificates shared a key, the row with the other pin would have to be accepted and
    // would prove nothing.
    EXPECT_NE(certificates.server().publicKeyPin, certificates.selfSigned().publicKeyPin);
}

TEST(ProftpdPeer, DigestModuleAnswersXcrcAndHash)
{
    TempDir dir;
    const FtpLogin login{"qvn", RandomPassword()};
    const std::string root = dir.makeFolder("server");
    dir.writeFile("server/check.txt", "123456789"); // CRC-32 CBF43926
    std::string whyNot;
    const auto server = FtpServer::StartProftpd(root, login, nullptr, whyNot);
    if (!server)
        GTEST_SKIP() << "proftpd left out: " << whyNot;
    CurlRequest request = LoginRequest("ftp://" + server->address() + "/", login.user, login.password);
    // The order matters: OPTS chooses the algorithm that the HASH after it uses.
    request.quote = {"XCRC check.txt", "OPTS HASH CRC32", "HASH check.txt"};
    const CurlResult result = RunCurl(request);
    ASSERT_TRUE(result.ok()) << result.error;
    // Two replies must carry the checksum, one for XCRC and one for HASH. Servers may write the
    // hex digits in either case, so both spellings count.
    const auto crcReplies =
        std::count_if(result.replies.begin(), result.replies.end(), [](const std::string& r) {
            return r.find("CBF43926") != std::string::npos || r.find("cbf43926") != std::string::npos;
        });
    EXPECT_EQ(crcReplies, 2) << testing::PrintToString(result.replies);
}

// The two flags are independent, and the four rows below cover each server with each way to log
// in.
struct SshPeer {
    std::string name;
    bool openssh;
    bool byKey;
};

std::ostream& operator<<(std::ostream& out, const SshPeer& peer)
{
    return out << peer.name;
}

class SshPeerSmoke : public testing::TestWithParam<SshPeer> {
  protected:
    TempDir dir;
    std::string root = dir.makeFolder("server");
    // Made after dir, which it needs, and outside the server's root, which has to be empty until
    // the upload.
    SshKeyPair clientKey = MakeSshKeyPair(dir, "client_ed25519");
};

TEST_P(SshPeerSmoke, LogsInAndStoresOneFileOnlyWithTheRightHostKey)
{
    std::unique_ptr<SshServer> server;
    std::string folder = "/";
    if (GetParam().openssh) {
        std::string whyNot;
        server = SshServer::StartOpenSsh(root, clientKey.publicKey, whyNot);
        if (!server)
            GTEST_SKIP() << "sshd left out: " << whyNot;
        // In an SFTP URL libcurl reads /~/ as the login's home folder, while a plain / starts at
        // the root the server shows.
        folder = "/~/";
    } else {
        // This server knows both the password and the key, so the request alone decides which one
        // is used.
        server = SshServer::StartAsyncssh(root, {"qvn", RandomPassword(), clientKey.publicKey});
    }
    EXPECT_EQ(server->hostKeyFingerprint().rfind("SHA256:", 0), 0u);
    // OpenSSH writes fingerprints as Base64 without the padding, so no equals sign may be left.
    EXPECT_EQ(server->hostKeyFingerprint().find('='), std::string::npos);
    // The form of known_hosts for a port other than 22: the host in brackets, then the port.
    EXPECT_EQ(
        server->knownHostsLine().rfind("[127.0.0.1]:" + std::to_string(server->port()) + " ssh-ed25519 ", 0),
        0u);

    // With a key the password stays empty, so a login that works cannot have fallen back to it.
    CurlRequest request =
        LoginRequest("sftp://" + server->address() + folder + "index.html", server->login().user,
                     GetParam().byKey ? "" : server->login().password);
    request.upload = kPage;
    request.knownHostsFile = server->knownHostsFile();
    if (GetParam().byKey) {
        request.privateKeyFile = clientKey.privateKeyFile;
        request.publicKeyFile = clientKey.publicKeyFile;
    }
    // Another key for the same address: the client must refuse to log in at all.
    const SshKeyPair impostor = MakeSshKeyPair(dir, "impostor");
    // Copied when the request is complete, so the host key is the one thing that differs and a
    // refusal can be put down to it.
    CurlRequest wrongHost = request;
    // The cut at the last blank drops the comment of the public key: "ssh-ed25519 KEY name"
    // becomes "ssh-ed25519 KEY".
    wrongHost.knownHostsFile = dir.writeFile(
        "wrong_known_hosts", "[127.0.0.1]:" + std::to_string(server->port()) + " " +
                                 impostor.publicKey.substr(0, impostor.publicKey.rfind(' ')) + "\n");
    // Runs before the good request, because the empty tree proves that nothing was stored only as
    // long as no upload has worked.
    EXPECT_FALSE(RunCurl(wrongHost).ok());
    EXPECT_EQ(TreeContents(root), Tree{});

    const CurlResult result = RunCurl(request);
    ASSERT_TRUE(result.ok()) << result.error << "\n" << testing::PrintToString(server->log());
    EXPECT_EQ(TreeContents(root), (Tree{{"index.html", kPage}}));
    // The log of the asyncssh server names the method that let the user in, which shows that the
    // key rows did not log in by password or the other way round.
    if (!GetParam().openssh) {
        const std::string method = GetParam().byKey ? "publickey" : "password";
        EXPECT_TRUE(Has(server->log(), "AUTH " + method + " qvn ok"))
            << testing::PrintToString(server->log());
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SshPeerSmoke,
                         testing::Values(SshPeer{"openssh_password", true, false},
                                         SshPeer{"openssh_key", true, true},
                                         SshPeer{"asyncssh_password", false, false},
                                         SshPeer{"asyncssh_key", false, true}),
                         [](const testing::TestParamInfo<SshPeer>& test) { return test.param.name; });

} // namespace
} // namespace qvn::test
