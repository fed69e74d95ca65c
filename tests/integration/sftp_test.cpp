// The upload run over SFTP against OpenSSH's sshd and asyncssh on 127.0.0.1: the same log lines
// and statuses as FTP, and no login at all to a server whose host key is not the known one.
#include "publish/base64.h"
#include "publish/curl_sftp_session.h"
#include "publish/known_hosts.h"
#include "publish/session_factory.h"
#include "support/child_process.h"
#include "support/ssh_servers.h"
#include "upload_site.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::test {
namespace {

using Tree = std::map<std::string, std::string>;

std::string ErrorLine(const std::vector<std::string>& log)
{
    for (const auto& line : log)
        if (StartsWith(line, "ERROR: "))
            return line;
    return {};
}

bool LoginAttempted(const SshServer& server)
{
    const auto log = server.log();
    return std::any_of(log.begin(), log.end(),
                       [](const std::string& line) { return StartsWith(line, "AUTH "); });
}

struct SftpPeer {
    std::string name;
    bool openssh;
    bool byKey;
};

class SftpUpload : public testing::TestWithParam<SftpPeer> {
  protected:
    void startServer()
    {
        if (GetParam().openssh) {
            std::string whyNot;
            server = SshServer::StartOpenSsh(site.serverRoot(), clientKey.publicKey, whyNot);
            if (!server)
                GTEST_SKIP() << "sshd left out: " << whyNot;
        } else {
            server =
                SshServer::StartAsyncssh(site.serverRoot(), {"qvn", RandomPassword(), clientKey.publicKey});
        }
        site.ws.settings.server = server->address();
        site.ws.settings.user = server->login().user;
        // A key without a passphrase needs no password at all.
        site.ws.settings.password = GetParam().byKey ? "" : server->login().password;
        site.ws.settings.transport = Transport::Sftp;
    }

    std::vector<std::string> upload()
    {
        SftpSecurity security;
        security.knownHostsFile = server->knownHostsFile();
        if (GetParam().byKey)
            security.privateKeyFile = clientKey.privateKeyFile;
        CurlSftpSession session(security, {std::chrono::seconds(5), std::chrono::seconds(5)});
        return site.uploadWith(session);
    }

    UploadSite site;
    SshKeyPair clientKey = MakeSshKeyPair(site.dir, "client_ed25519");
    std::unique_ptr<SshServer> server;
};

TEST_P(SftpUpload, FirstUploadThenChangesThenRemovals)
{
    startServer();
    if (IsSkipped())
        return;
    const std::string binary("GIF89a\0\x01\x02\r\n\xff", 12);
    site.write("index.html", "<html>home</html>");
    site.write("img/logo.gif", binary);
    site.write("docs/my notes \"1\".txt", "line 1\r\nline 2\n");
    site.update();
    auto log = upload();
    EXPECT_EQ(ErrorLine(log), "");
    EXPECT_EQ(site.remoteTree(), (Tree{{"docs/", ""},
                                       {"docs/my notes \"1\".txt", "line 1\r\nline 2\n"},
                                       {"img/", ""},
                                       {"img/logo.gif", binary},
                                       {"index.html", "<html>home</html>"}}));

    site.write("index.html", "<html>new</html>");
    site.update();
    log = upload();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& l) { return StartsWith(l, "put "); }), 1);
    EXPECT_EQ(site.remoteTree()["index.html"], "<html>new</html>");

    site.mark("docs\\my notes \"1\".txt", FileStatus::Remove);
    site.mark("docs", FileStatus::Remove);
    site.mark("img\\logo.gif", FileStatus::Ignore);
    log = upload();
    EXPECT_EQ(ErrorLine(log), "");
    EXPECT_EQ(site.remoteTree(), (Tree{{"img/", ""}, {"index.html", "<html>new</html>"}}));
    EXPECT_EQ(site.statusOf("docs"), FileStatus::Removed);

    // A removal the server refuses is reported with its reason and the run goes on.
    site.mark("img", FileStatus::Remove);
    site.write("img/kept.txt", "k");
    std::ofstream(site.serverRoot() + "/img/kept.txt") << "k";
    log = upload();
    EXPECT_TRUE(StartsWith(ErrorLine(log), "ERROR: ")) << ErrorLine(log);
    EXPECT_NE(ErrorLine(log).find("[wininet 12003]"), std::string::npos) << ErrorLine(log);
    EXPECT_EQ(site.statusOf("img"), FileStatus::Remove);
}

// The run's look at the server and its renames over SFTP: temporary names replace live files,
// sizes are compared, and what is already gone or already there costs no ERROR line.
TEST_P(SftpUpload, TemporaryNamesSizesAndTheServersStateOverSftp)
{
    startServer();
    if (IsSkipped())
        return;
    site.ws.settings.temporaryNames = true;
    site.ws.settings.verify = ProjectSettings::Verification::Checksum; // sizes, SFTP having no CRC
    site.write("index.html", "<html>home</html>");
    site.write("css/site.css", "h1 {}");
    site.update();
    // The site existed already, made by the account the server runs the session as.
    std::filesystem::create_directories(site.serverRoot() + "/css");
    std::ofstream(site.serverRoot() + "/index.html") << "old home";
    struct stat owner {};
    ASSERT_EQ(stat(site.serverRoot().c_str(), &owner), 0);
    for (const char* name : {"/css", "/index.html"})
        ASSERT_EQ(chown((site.serverRoot() + name).c_str(), owner.st_uid, owner.st_gid), 0);
    auto log = upload();
    EXPECT_EQ(ErrorLine(log), "");
    EXPECT_EQ(site.remoteTree(),
              (Tree{{"css/", ""}, {"css/site.css", "h1 {}"}, {"index.html", "<html>home</html>"}}));

    std::filesystem::remove(site.serverRoot() + "/css/site.css"); // its removal's answer was lost
    site.mark("css\\site.css", FileStatus::Remove);
    log = upload();
    EXPECT_EQ(ErrorLine(log), "");
    EXPECT_EQ(site.statusOf("css\\site.css"), FileStatus::Removed);
}

// A name of 251 bytes would get a temporary of 261, more than the server's file system takes: its
// temporary is shortened, and it goes up and is replaced as any other.
TEST_P(SftpUpload, NameNearTheLimitGoesUpUnderAShortenedTemporaryName)
{
    startServer();
    if (IsSkipped())
        return;
    site.ws.settings.temporaryNames = true;
    site.ws.settings.verify = ProjectSettings::Verification::Size;
    const std::string name(251, 'l');
    site.write(name, "first");
    site.update();
    EXPECT_EQ(ErrorLine(upload()), "");
    site.write(name, "second, longer");
    site.update();
    EXPECT_EQ(ErrorLine(upload()), "");
    EXPECT_EQ(site.remoteTree(), (Tree{{name, "second, longer"}}));
}

// A size is the one file's own: exact for an empty file and for names with blanks and quotes, and
// a failure with the server's reason for a name that is no file.
TEST_P(SftpUpload, SizeIsTheOneFilesOwn)
{
    startServer();
    if (IsSkipped())
        return;
    std::filesystem::create_directories(site.serverRoot() + "/web/sub");
    std::ofstream(site.serverRoot() + "/web/page.html") << "<p>12345</p>";
    std::ofstream(site.serverRoot() + "/web/empty.txt") << "";
    std::ofstream(site.serverRoot() + "/web/sub/a \"b\" c.css") << std::string(70000, 'x');
    const std::string home = GetParam().openssh ? "" : "/";
    SftpSecurity security;
    security.knownHostsFile = server->knownHostsFile();
    if (GetParam().byKey)
        security.privateKeyFile = clientKey.privateKeyFile;
    CurlSftpSession session(security, {std::chrono::seconds(5), std::chrono::seconds(5)});
    ASSERT_TRUE(session.open());
    ASSERT_TRUE(session.connect(server->address(), site.ws.settings.user, site.ws.settings.password));
    const std::pair<std::string, std::int64_t> files[] = {
        {"web/page.html", 12}, {"web/empty.txt", 0}, {"web/sub/a \"b\" c.css", 70000}};
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(session.size(home + name), bytes) << name;
    for (const std::string name : {"web/none.html", "none/page.html"}) {
        const SessionResult<std::int64_t> missing = session.size(home + name);
        ASSERT_FALSE(missing) << name;
        EXPECT_EQ(missing.error().error, SessionError::ServerReply) << name;
        EXPECT_TRUE(missing.error().reply) << name;
    }
    EXPECT_EQ(session.size(home + "web/page.html"), 12) << "the session goes on after a refusal";
}

TEST_P(SftpUpload, WrongPasswordIsTheLoginRefusal)
{
    if (GetParam().byKey)
        GTEST_SKIP() << "the password opens the key file here";
    startServer();
    if (IsSkipped())
        return;
    site.write("a.txt", "a");
    site.update();
    site.ws.settings.password = "not" + site.ws.settings.password;
    const auto log = upload();
    EXPECT_EQ(ErrorLine(log),
              "ERROR: The request to connect and login to an FTP server could not be completed "
              "because the supplied password is incorrect. [wininet 12014]");
    EXPECT_EQ(site.statusOf("a.txt"), FileStatus::Modified);
    EXPECT_TRUE(site.remoteTree().empty());
}

// A server that keeps less of one file than it was sent (a disk that filled up, a quota that cuts).
class ShorteningSftpSession : public CurlSftpSession {
  public:
    ShorteningSftpSession(SftpSecurity security, std::string shortened, std::string onDisk)
        : CurlSftpSession(std::move(security), {std::chrono::seconds(5), std::chrono::seconds(5)}),
          shortened_(std::move(shortened)), onDisk_(std::move(onDisk))
    {
    }

  private:
    SessionResult<> send(const std::string& localName, const std::string& remoteName, std::int64_t offset,
                         const TransferProgress& progress) override
    {
        SessionResult<> sent = CurlSftpSession::send(localName, remoteName, offset, progress);
        if (sent && remoteName.ends_with(shortened_))
            std::filesystem::resize_file(onDisk_, 3);
        return sent;
    }

    std::string shortened_, onDisk_;
};

// Over SFTP the sizes of a folder's files come from one listing of it once they are sent: a short
// file is told as such and stays marked, its neighbours (an empty file, a name with blanks) are
// done, and the next run sends it again.
TEST_P(SftpUpload, ShortFileFoundInItsFoldersListingIsSentAgain)
{
    startServer();
    if (IsSkipped())
        return;
    site.ws.settings.verify = ProjectSettings::Verification::Size;
    site.write("index.html", "<html>home</html>");
    site.write("docs/a b \"c\".html", "first");
    site.write("docs/b.html", "second page");
    site.write("docs/empty.txt", "");
    site.update();
    SftpSecurity security;
    security.knownHostsFile = server->knownHostsFile();
    if (GetParam().byKey)
        security.privateKeyFile = clientKey.privateKeyFile;
    ShorteningSftpSession shortening(security, "docs/b.html", site.serverRoot() + "/docs/b.html");
    const std::vector<std::string> log = site.uploadWith(shortening);
    EXPECT_EQ(
        ErrorLine(log),
        "ERROR: docs\\b.html arrived incomplete: the server holds 3 of its 11 bytes; it is sent again in "
        "the next run");
    EXPECT_EQ(site.statusOf("docs\\b.html"), FileStatus::Modified);
    for (const char* done : {"index.html", "docs", "docs\\a b \"c\".html", "docs\\empty.txt"})
        EXPECT_EQ(site.statusOf(done), FileStatus::Unchanged) << done;

    const std::vector<std::string> again = upload();
    EXPECT_EQ(ErrorLine(again), "");
    EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const auto& l) { return StartsWith(l, "put "); }),
              1);
    EXPECT_EQ(site.statusOf("docs\\b.html"), FileStatus::Unchanged);
    EXPECT_EQ(site.remoteTree()["docs/b.html"], "second page");
}

INSTANTIATE_TEST_SUITE_P(Servers, SftpUpload,
                         testing::Values(SftpPeer{"openssh_password", true, false},
                                         SftpPeer{"asyncssh_password", false, false},
                                         SftpPeer{"asyncssh_key", false, true}),
                         [](const auto& test) { return test.param.name; });

TEST(Sftp, RefusedConnectionIsTheConnectFailure)
{
    UploadSite site;
    site.ws.settings.server = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
    site.write("a.txt", "a");
    site.update();
    SftpSecurity security;
    security.knownHostsFile = site.dir.file("known_hosts");
    CurlSftpSession session(security);
    EXPECT_EQ(ErrorLine(site.uploadWith(session)),
              "ERROR: The attempt to connect to the server failed. [wininet 12029]");
}

struct HostKeyCase {
    std::string name;
    std::string knownHosts; // "none", "right" or "other"
    bool answerYes;
    std::string trustedOnCommandLine; // "", "right" or "other"
    bool loginReached;
};

class HostKey : public testing::TestWithParam<HostKeyCase> {};

std::string OtherFingerprint(const SshKeyPair& pair)
{
    const auto start = pair.publicKey.find(' ') + 1;
    return HostKeyFingerprint(
        Base64Bytes(pair.publicKey.substr(start, pair.publicKey.find(' ', start) - start)));
}

// Through the project's own session and the user's known_hosts: what the window is asked, what
// reaches the server, what known_hosts holds afterwards.
TEST_P(HostKey, IsTrustedOnlyWhenKnownOrAcceptedAndWhenChangedOnlyAfterTheWarning)
{
    const HostKeyCase& c = GetParam();
    UploadSite site;
    const std::string home = site.dir.makeFolder("home");
    setenv("HOME", home.c_str(), 1);
    const auto server = SshServer::StartAsyncssh(site.serverRoot(), {"qvn", RandomPassword(), ""});
    const SshKeyPair other = MakeSshKeyPair(site.dir, "other");
    const std::string otherLine = "[127.0.0.1]:" + std::to_string(server->port()) + " " +
                                  other.publicKey.substr(0, other.publicKey.rfind(' '));
    const std::string knownHosts = UserKnownHostsFile();
    if (c.knownHosts != "none")
        std::ofstream(knownHosts) << (c.knownHosts == "right" ? server->knownHostsLine() : otherLine) << "\n";
    site.ws.settings.server = server->address();
    site.ws.settings.password = server->login().password;
    site.ws.settings.transport = Transport::Sftp;
    site.tw.screen.yesNoAnswer = c.answerYes;
    site.write("a.txt", "a");
    site.update();

    std::string trusted;
    if (!c.trustedOnCommandLine.empty())
        trusted = c.trustedOnCommandLine == "right" ? server->hostKeyFingerprint() : HostKeyFingerprint("x");
    const auto session = MakeSession(site.ws.settings, {site.ws.screen, site.ws.cancelRequested}, trusted);
    const auto log = site.uploadWith(*session);

    EXPECT_EQ(LoginAttempted(*server), c.loginReached) << testing::PrintToString(server->log());
    const std::string kept = ReadFile(knownHosts);
    if (c.loginReached) {
        EXPECT_EQ(ErrorLine(log), "");
        EXPECT_EQ(site.remoteTree()["a.txt"], "a");
        EXPECT_NE(kept.find(server->knownHostsLine().substr(server->knownHostsLine().find(' '))),
                  std::string::npos)
            << kept;
    } else {
        const std::string error = ErrorLine(log);
        EXPECT_TRUE(StartsWith(error, "ERROR: The server's identity could not be verified")) << error;
        // The user who said No is told so; a session that asked nobody names the key to trust.
        EXPECT_NE(error.find(site.tw.screen.messages.empty() ? server->hostKeyFingerprint()
                                                             : "You did not trust the server's host key"),
                  std::string::npos)
            << error;
        EXPECT_EQ(kept.find(server->knownHostsLine().substr(server->knownHostsLine().find(' '))),
                  std::string::npos);
    }
    if (c.knownHosts == "other") {
        // A changed key is a warning with both fingerprints; only Yes replaces the old line.
        ASSERT_FALSE(site.tw.screen.messages.empty());
        const auto& warning = site.tw.screen.messages.front();
        EXPECT_EQ(warning.icon, MessageIcon::Exclamation);
        EXPECT_NE(warning.text.find("Trusted until now: " + OtherFingerprint(other)), std::string::npos)
            << warning.text;
        EXPECT_NE(warning.text.find("Shown now: " + server->hostKeyFingerprint()), std::string::npos)
            << warning.text;
        EXPECT_EQ(kept.find(otherLine) != std::string::npos, !c.loginReached) << kept;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostKey,
    testing::Values(HostKeyCase{"KnownKey", "right", false, "", true},
                    HostKeyCase{"UnknownKeyRefused", "none", false, "", false},
                    HostKeyCase{"UnknownKeyAccepted", "none", true, "", true},
                    HostKeyCase{"UnknownKeyTrustedOnCommandLine", "none", false, "right", true},
                    HostKeyCase{"UnknownKeyOtherTrusted", "none", false, "other", false},
                    HostKeyCase{"ChangedKeyRefused", "other", false, "", false},
                    HostKeyCase{"ChangedKeyAcceptedAfterTheWarning", "other", true, "", true},
                    HostKeyCase{"ChangedKeyNotTakenFromTheCommandLine", "other", false, "right", false}),
    [](const auto& test) { return test.param.name; });

} // namespace
} // namespace qvn::test
