// Every way an SFTP login can fail says what happened and what to do, in the run's ERROR line: a
// key file that is missing or open to others, a passphrase that is missing or wrong, a key the
// server does not accept, an RSA key this SSH library cannot sign for, no key and no password, and
// known hosts that hold only an RSA key for a server that offers another.
#include "publish/curl_sftp_session.h"
#include "publish/ssh_key_file.h"
#include "support/scoped_environment.h"
#include "support/ssh_servers.h"
#include "upload_site.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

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

struct LoginSetup {
    std::string keyFile; // empty: no key file
    std::string password;
    std::string knownHostsFile;
};

class SftpLogin : public testing::Test {
  protected:
    SftpLogin()
    {
        site.write("a.txt", "a");
        site.update();
    }

    // The upload's log with this login.
    std::vector<std::string> upload(const SshServer& server, const LoginSetup& setup)
    {
        site.ws.settings.server = server.address();
        site.ws.settings.user = server.login().user;
        site.ws.settings.password = setup.password;
        site.ws.settings.transport = Transport::Sftp;
        SftpSecurity security;
        security.knownHostsFile =
            setup.knownHostsFile.empty() ? server.knownHostsFile() : setup.knownHostsFile;
        security.privateKeyFile = setup.keyFile;
        CurlSftpSession session(security, {std::chrono::seconds(5), std::chrono::seconds(5)});
        return site.uploadWith(session);
    }

    // The ERROR line of an upload with this login, which sends nothing.
    std::string failureOf(const SshServer& server, const LoginSetup& setup)
    {
        const std::vector<std::string> log = upload(server, setup);
        const std::string line = ErrorLine(log);
        EXPECT_FALSE(line.empty()) << testing::PrintToString(log)
                                   << testing::PrintToString(site.tw.screen.statusTexts);
        EXPECT_EQ(site.statusOf("a.txt"), FileStatus::Modified);
        EXPECT_TRUE(site.remoteTree().empty());
        return line;
    }

    UploadSite site;
    // No agent of the machine's user may log in on its own.
    ScopedEnvironment noAgent{"SSH_AUTH_SOCK", ""};
};

TEST_F(SftpLogin, EachFailureSaysWhyAndWhatToDo)
{
    const SshKeyPair accepted = MakeSshKeyPair(site.dir, "accepted");
    const SshKeyPair locked = MakeSshKeyPair(site.dir, "locked", "ed25519", "open sesame");
    const SshKeyPair stranger = MakeSshKeyPair(site.dir, "stranger");
    const SshKeyPair readable = MakeSshKeyPair(site.dir, "readable");
    std::filesystem::permissions(readable.privateKeyFile, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    const struct {
        std::string name;
        std::string authorizedKey;
        LoginSetup setup;
        std::vector<std::string> saying;
        bool reachesTheServer;
    } cases[] = {
        {"missing key file",
         accepted.publicKey,
         {site.dir.file("no_such_key"), "", ""},
         {"The SSH key file " + site.dir.file("no_such_key") + " does not exist.", "settings"},
         false},
        {"key file others may read",
         readable.publicKey,
         {readable.privateKeyFile, "", ""},
         {"may be read or changed by others (permissions 0604)", "chmod 600 " + readable.privateKeyFile},
         false},
        {"passphrase missing",
         locked.publicKey,
         {locked.privateKeyFile, "", ""},
         {"is protected by a passphrase, and the project holds none", "passphrase as the project's password"},
         false},
        {"passphrase wrong",
         locked.publicKey,
         {locked.privateKeyFile, "open sesam", ""},
         {"The passphrase does not open the SSH key file " + locked.privateKeyFile},
         true},
        {"key not accepted",
         accepted.publicKey,
         {stranger.privateKeyFile, "", ""},
         {"did not accept the key " + stranger.privateKeyFile, "authorized_keys"},
         true},
        {"no key, no password, no agent",
         accepted.publicKey,
         {"", "", ""},
         {"No SSH key file is named, the project holds no password", "ssh-add"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto server =
            SshServer::StartAsyncssh(site.serverRoot(), {"qvn", RandomPassword(), c.authorizedKey});
        const std::string line = failureOf(*server, c.setup);
        EXPECT_TRUE(StartsWith(line, "ERROR: The request to connect to and login to an FTP server failed. "))
            << line;
        EXPECT_TRUE(line.ends_with(" [wininet 12015]")) << line;
        for (const std::string& words : c.saying)
            EXPECT_NE(line.find(words), std::string::npos) << line << "\nlacks: " << words;
        EXPECT_EQ(line.find("password is incorrect"), std::string::npos) << line;
        if (!c.reachesTheServer) {
            EXPECT_FALSE(LoginAttempted(*server)) << "nothing is tried with a key that cannot serve";
        }
    }

    // The right passphrase opens the key, and the same site goes up.
    const auto server =
        SshServer::StartAsyncssh(site.serverRoot(), {"qvn", RandomPassword(), locked.publicKey});
    EXPECT_EQ(ErrorLine(upload(*server, {locked.privateKeyFile, "open sesame", ""})), "");
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
}

// OpenSSH 9 refuses ssh-rsa signatures, the only ones libssh2 1.10 makes with an RSA key.
TEST_F(SftpLogin, RsaKeyRefusedByOpensshSaysWhichKeyToUse)
{
    const SshKeyPair rsa = MakeSshKeyPair(site.dir, "client_rsa", "rsa");
    std::string whyNot;
    const auto server = SshServer::StartOpenSsh(site.serverRoot(), rsa.publicKey, whyNot);
    if (!server)
        GTEST_SKIP() << "sshd left out: " << whyNot;
    if (!SshLibrarySignsRsaOnlyWithSha1())
        GTEST_SKIP() << "this libssh2 signs by rsa-sha2; the key logs in";
    const std::string line = failureOf(*server, {rsa.privateKeyFile, "", ""});
    for (const std::string& words : {"did not accept the RSA key " + rsa.privateKeyFile,
                                     std::string("ssh-rsa"), std::string("Use an ed25519 or ECDSA key")})
        EXPECT_NE(line.find(words), std::string::npos) << line << "\nlacks: " << words;
}

// Known hosts with only an RSA key for the host make libssh2 ask for an RSA host key, which a
// server with an ed25519 key does not have: nothing is sent, and the way out is named.
TEST_F(SftpLogin, KnownHostsWithOnlyAnRsaKeyNameTheWayOut)
{
    const auto server = SshServer::StartAsyncssh(site.serverRoot(), {"qvn", RandomPassword(), ""});
    const SshKeyPair oldHostKey = MakeSshKeyPair(site.dir, "old_host_rsa", "rsa");
    const std::string hostName = "[127.0.0.1]:" + std::to_string(server->port());
    const std::string knownHosts = site.dir.writeFile(
        "rsa_known_hosts",
        hostName + " " + oldHostKey.publicKey.substr(0, oldHostKey.publicKey.rfind(' ')) + "\n");
    const std::string line = failureOf(*server, {"", server->login().password, knownHosts});
    for (const std::string& words :
         {"hold only an RSA key for " + hostName, "ssh-keygen -R '" + hostName + "'",
          std::string("the password was not sent")})
        EXPECT_NE(line.find(words), std::string::npos) << line << "\nlacks: " << words;
    EXPECT_FALSE(LoginAttempted(*server));
}

} // namespace
} // namespace qvn::test
