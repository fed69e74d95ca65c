// The trial login of the settings dialog, against a scripted server on 127.0.0.1: what it finds,
// how it says so, and that it leaves the site as it was.
#include "lang/message_numbers.h"
#include "publish/connection_check.h"
#include "support/ftp_servers.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The check as the window runs it on the project's settings.
ConnectionCheck CheckConnection(Workspace& ws)
{
    // The qualified name picks the checked function and not this wrapper. The workspace's own
    // settings are passed, so a certificate the user accepts leaves its pin in ws.settings, where
    // the last test looks for it.
    return qvn::CheckConnection(ws.settings, {ws.screen, ws.cancelRequested});
}

// Holds one server and one workspace per test. The server is not started in a SetUp, because each
// test chooses plain FTP or TLS, so startServer() has to come first in the test.
class ConnectionCheckTest : public testing::Test {
  protected:
    // Serves a folder with www/index.html and points the project's settings at it with the right
    // login. Without a certificate the transport is plain FTP, with one it is FTPS. The remote
    // folder is left for the test to set.
    void startServer(const CertificateFiles* tls = nullptr)
    {
        dir.writeFile("server/www/index.html", "<p>hello</p>");
        ScriptedFaults faults;
        // Lets this server offer MLST. The test on every kind of server runs the scripted one
        // without it.
        faults.features = {"MLST"};
        faults.tls = tls;
        server = FtpServer::StartScripted(dir.file("server"), login, faults);
        ASSERT_TRUE(server);
        ProjectSettings& settings = tw.ws.settings;
        settings.server = server->address();
        settings.user = login.user;
        settings.password = login.password;
        settings.transport = tls ? Transport::Ftps : Transport::Ftp;
    }

    // Builds the text from the current settings as well as from the check, so call it before the
    // settings are changed for the next case.
    std::string text(const ConnectionCheck& check) const
    {
        return ConnectionCheckText(tw.language, tw.ws.settings, check);
    }
    // Takes expected texts from the same language tables as the checked code, so the tests hold
    // when a wording changes.
    std::string message(Message number, const std::string& argument = {}) const
    {
        return tw.language.LanguageTextArgs(number, {argument});
    }

    // Members are destroyed in reverse order, so the server goes before the folder it serves. Keep
    // dir declared ahead of server.
    TempDir dir;
    FtpLogin login{"qvn", RandomPassword()};
    std::unique_ptr<FtpServer> server;
    TestWorkspace tw;
};

TEST_F(ConnectionCheckTest, SaysWhetherTheServersFolderIsThere)
{
    startServer();
    struct Case {
        std::string remoteFolder;
        // The path the check should report, without the trailing slashes of remoteFolder.
        std::string looksAt;
        // Empty when no folder is given. The kind is then not compared.
        std::optional<RemoteKind> kind;
        Message says;
    };
    // Both "www/" and "www//" have to come out as "www", and "www/index.html/" has to be
    // recognized as a file in spite of its slash. The empty folder stays last, because the literal
    // text after the loop depends on it.
    const std::vector<Case> cases{
        {"www/", "www", RemoteKind::Folder, Message::ConnectionCheckFolderFound},
        {"www//", "www", RemoteKind::Folder, Message::ConnectionCheckFolderFound},
        {"elsewhere/", "elsewhere", RemoteKind::Missing, Message::ConnectionCheckFolderMissing},
        {"www/index.html/", "www/index.html", RemoteKind::File, Message::ConnectionCheckFolderIsFile},
        {"", "", std::nullopt, Message::ConnectionCheckLoginFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remoteFolder);
        tw.ws.settings.remoteFolder = c.remoteFolder;
        const ConnectionCheck check = CheckConnection(tw.ws);
        ASSERT_TRUE(check.login);
        EXPECT_EQ(check.channel, "plain FTP, password sent in clear");
        EXPECT_EQ(check.remoteFolder, c.looksAt);
        if (c.kind) {
            EXPECT_EQ(check.folderKind, *c.kind);
        }
        const std::string said = text(check);
        // These three checks fix the order of the text as well: the login first, the verdict on
        // the folder last, and the channel somewhere in it.
        EXPECT_TRUE(said.starts_with(message(Message::ConnectionCheckLoggedIn, server->address()))) << said;
        EXPECT_TRUE(Contains(said, message(Message::ConnectionCheckChannel, check.channel))) << said;
        EXPECT_TRUE(said.ends_with(message(c.says, c.looksAt))) << said;
    }
    // The settings still hold the empty folder of the last case. The text is spelled out once in
    // full, because expectations built with message() would follow a wrong wording or miss a wrong
    // line break.
    EXPECT_EQ(text(CheckConnection(tw.ws)),
              "Logged in to " + server->address() +
                  " and out again.\nChannel: plain FTP, password sent in clear\n\n"
                  "No folder on the server is given: the upload goes to the folder "
                  "the login begins in.");
    // Looking changes nothing on the server: no command that writes was sent.
    for (const std::string& command : server->commands())
        for (const char* writing : {"STOR", "DELE", "RMD", "MKD", "RNFR", "RNTO"})
            EXPECT_FALSE(command.starts_with(writing)) << command;
    // Looks at the disk itself, independently of the commands the server recorded.
    EXPECT_TRUE(std::filesystem::exists(dir.file("server/www/index.html")));
}

// The root and a folder in it, looked at on each kind of server the tests run: some list their
// root without MLST and without a line for the folder itself, chrooted or not.
TEST(ConnectionCheckServers, TheRootAndAFolderInItAreFoundOnEveryServer)
{
    struct Server {
        const char* name;
        // Takes the root, the login and a text in which a starter can say why it gave no server.
        // The scripted server and pyftpdlib leave that text alone.
        std::function<std::unique_ptr<FtpServer>(const std::string&, const FtpLogin&, std::string&)> start;
    };
    const std::vector<Server> servers{
        {"scripted without MLST",
         [](const std::string& root, const FtpLogin& login, std::string&) {
             return FtpServer::StartScripted(root, login, ScriptedFaults{});
         }},
        {"pyftpdlib", [](const std::string& root, const FtpLogin& login,
                         std::string&) { return FtpServer::StartPyftpdlib(root, login); }},
        {"vsftpd, chrooted", [](const std::string& root, const FtpLogin& login,
                                std::string& whyNot) { return FtpServer::StartVsftpd(root, login, whyNot); }},
        {"proftpd", [](const std::string& root, const FtpLogin& login, std::string& whyNot) {
             return FtpServer::StartProftpd(root, login, nullptr, whyNot);
         }}};
    for (const Server& kind : servers) {
        SCOPED_TRACE(kind.name);
        // Each server gets a folder, login and workspace of its own, so nothing carries over from
        // the one before. The folder is declared before the server and so outlives it.
        TempDir dir;
        dir.writeFile("server/www/index.html", "<p>hello</p>");
        const FtpLogin login{"qvn", RandomPassword()};
        std::string whyNot;
        const auto server = kind.start(dir.file("server"), login, whyNot);
        // A server that cannot be started is named in the output and skipped, so the test can
        // still pass on a machine where one of them does not run.
        if (!server) {
            std::printf("%s left out: %s\n", kind.name, whyNot.c_str());
            continue;
        }
        TestWorkspace tw;
        tw.ws.settings.server = server->address();
        tw.ws.settings.user = login.user;
        tw.ws.settings.password = login.password;
        tw.ws.settings.transport = Transport::Ftp;
        // Trailing slashes are dropped, but the root has to keep one: "//" becomes "/" and not an
        // empty path, which would mean the folder the login begins in. A leading slash stays, so
        // "/www/" gives "/www" while "www/" gives "www".
        for (const auto& [remoteFolder, looksAt] : std::vector<std::pair<std::string, std::string>>{
                 {"/", "/"}, {"//", "/"}, {"/www/", "/www"}, {"www/", "www"}}) {
            SCOPED_TRACE(remoteFolder);
            tw.ws.settings.remoteFolder = remoteFolder;
            const ConnectionCheck check = CheckConnection(tw.ws);
            // Stops at a failed login, since the folder's path and kind would tell nothing without
            // one.
            ASSERT_TRUE(check.login) << ConnectionCheckText(tw.language, tw.ws.settings, check);
            EXPECT_EQ(check.remoteFolder, looksAt);
            EXPECT_EQ(check.folderKind, RemoteKind::Folder)
                << ConnectionCheckText(tw.language, tw.ws.settings, check);
        }
    }
}

TEST_F(ConnectionCheckTest, AFailedLoginSaysWhatFailedAndWhatToDo)
{
    startServer();
    // Taken before the cases run, because the second one stops the server and its message still
    // has to name the address.
    const std::string address = server->address();
    struct Case {
        const char* what;
        // Breaks one thing, in the settings or on the server, just before the check.
        std::function<void(ProjectSettings&)> spoil;
        SessionError error;
        Message advice;
    };
    // Stopping the server has to come last, because nothing starts it again.
    const std::vector<Case> cases{
        {"a wrong password", [](ProjectSettings& s) { s.password += "x"; }, SessionError::ServerReply,
         Message::AdviceLogin},
        {"no server listening", [this](ProjectSettings&) { server->stop(); }, SessionError::CannotConnect,
         Message::AdviceRefusedConnection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil(tw.ws.settings);
        const ConnectionCheck check = CheckConnection(tw.ws);
        ASSERT_FALSE(check.login);
        // The error is compared as well as the text, so a right sentence for a wrong reason does
        // not pass.
        EXPECT_EQ(check.login.error().error, c.error);
        const std::string said = text(check);
        EXPECT_TRUE(said.starts_with(message(Message::ConnectionCheckFailed, address))) << said;
        EXPECT_TRUE(said.ends_with(tw.language.LanguageText(c.advice))) << said;
        // Undoes the wrong password, so that the next case fails for its own reason alone.
        tw.ws.settings.password = login.password;
    }
}

TEST_F(ConnectionCheckTest, AnUntrustedCertificateIsPutToTheUserAsTheUploadDoes)
{
    startServer(&SharedTestCertificates().server());
    tw.ws.settings.remoteFolder = "www/";

    // The refusal has to be tried first: accepting stores a pin in the settings, and the second
    // check would no longer begin from an unknown certificate.
    tw.screen.yesNoAnswer = false;
    const ConnectionCheck refused = CheckConnection(tw.ws);
    ASSERT_FALSE(refused.login);
    EXPECT_EQ(refused.login.error().error, SessionError::UntrustedServer);
    EXPECT_TRUE(text(refused).ends_with(tw.language.LanguageText(Message::AdviceUntrustedServer)));
    // A refused certificate must leave no pin, or a later login could accept it without asking.
    EXPECT_TRUE(tw.ws.settings.tlsPin.empty());
    // Copied before the second check, whose login does send a password.
    const auto commands = server->commands();
    EXPECT_FALSE(std::any_of(commands.begin(), commands.end(), [](const std::string& command) {
        return command.starts_with("PASS");
    })) << "no password on a channel not trusted";

    // Same server and same settings as before, so only the answer makes the difference.
    tw.screen.yesNoAnswer = true;
    const ConnectionCheck trusted = CheckConnection(tw.ws);
    ASSERT_TRUE(trusted.login) << text(trusted);
    EXPECT_TRUE(trusted.channel.starts_with("TLS")) << trusted.channel;
    EXPECT_EQ(trusted.folderKind, RemoteKind::Folder);
    // The pin has to land in the project's settings and not just in the check's result.
    EXPECT_TRUE(tw.ws.settings.tlsPin.starts_with("sha256//")) << "trusted as the upload trusts it";
}

} // namespace
} // namespace qvn::test
