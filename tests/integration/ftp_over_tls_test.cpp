// FTP over TLS against real servers on 127.0.0.1, and against scripted ones that refuse TLS or
// show another certificate: the login never leaves a channel that is not protected and verified.
#include "publish/curl_ftp_session.h"
#include "publish/session_factory.h"
#include "support/ftp_servers.h"
#include "support/test_certificates.h"
#include "upload_site.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Tree = std::map<std::string, std::string>;
constexpr FtpTimeouts kShort{std::chrono::seconds(5), std::chrono::seconds(5)};

FtpSecurity VerifiedBy(const std::string& authorityFile)
{
    FtpSecurity security;
    security.tls = FtpSecurity::Tls::Explicit;
    security.authorityFile = authorityFile;
    return security;
}

bool LoginReached(const FtpServer& server)
{
    const auto commands = server.commands();
    return std::any_of(commands.begin(), commands.end(), [](const std::string& command) {
        return StartsWith(command, "USER") || StartsWith(command, "PASS");
    });
}

std::string ErrorLine(const std::vector<std::string>& log)
{
    for (const auto& line : log)
        if (StartsWith(line, "ERROR: "))
            return line;
    return {};
}

class TlsServerUpload : public testing::TestWithParam<std::string> {
  protected:
    void startServer()
    {
        const CertificateFiles& certificate = SharedTestCertificates().server();
        if (GetParam() == "vsftpd") {
            std::string whyNot;
            server = FtpServer::StartVsftpdTls(site.serverRoot(), site.login, certificate, whyNot);
            if (!server)
                GTEST_SKIP() << "vsftpd left out: " << whyNot;
        } else {
            server = FtpServer::StartPyftpdlibTls(site.serverRoot(), site.login, certificate);
        }
        site.useServer(*server);
    }

    // libcurl 7.88 begins the TLS handshake of a data connection before it sends STOR; pyftpdlib
    // 1.5.7 resets such a connection (curl's own command line fails the same way), so its
    // transfers cannot be tried with this libcurl. Its login, refusal and channel still are.
    bool transfersWork() const
    {
        return GetParam() != "pyftpdlib" || curl_version_info(CURLVERSION_NOW)->version_num > 0x075801;
    }

    std::vector<std::string> upload()
    {
        CurlFtpSession session(kShort, VerifiedBy(SharedTestCertificates().caFile()));
        auto log = site.uploadWith(session);
        channel = site.tw.screen.statusTexts.empty() ? "" : lastConnectStatus();
        return log;
    }

    std::string lastConnectStatus() const
    {
        const auto& texts = site.tw.screen.statusTexts;
        for (auto at = texts.rbegin(); at != texts.rend(); ++at)
            if (StartsWith(*at, "connect "))
                return *at;
        return {};
    }

    UploadSite site;
    std::unique_ptr<FtpServer> server;
    std::string channel;
};

TEST_P(TlsServerUpload, FirstUploadThenChangesThenRemovalsOverAVerifiedChannel)
{
    startServer();
    if (IsSkipped())
        return;
    if (!transfersWork())
        GTEST_SKIP() << "pyftpdlib resets the data connections of libcurl " << curl_version();
    site.write("index.html", "<html>home</html>");
    site.write("img/logo.gif", std::string("GIF89a\0\x01\x02\r\n\xff", 12));
    site.write("docs/notes.txt", "line 1\r\nline 2\n");
    site.update();
    auto log = upload();
    EXPECT_EQ(ErrorLine(log), "");
    EXPECT_EQ(site.remoteTree(), (Tree{{"docs/", ""},
                                       {"docs/notes.txt", "line 1\r\nline 2\n"},
                                       {"img/", ""},
                                       {"img/logo.gif", std::string("GIF89a\0\x01\x02\r\n\xff", 12)},
                                       {"index.html", "<html>home</html>"}}));
    EXPECT_EQ(channel, "connect " + server->address() + " (TLS 1.2, certificate verified)");

    site.write("index.html", "<html>changed</html>");
    site.update();
    log = upload();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& l) { return StartsWith(l, "put "); }), 1);
    EXPECT_EQ(site.remoteTree()["index.html"], "<html>changed</html>");

    site.mark("docs\\notes.txt", FileStatus::Remove);
    site.mark("docs", FileStatus::Remove);
    log = upload();
    EXPECT_EQ(ErrorLine(log), "");
    EXPECT_EQ(site.remoteTree().count("docs/"), 0u);
    EXPECT_EQ(site.statusOf("docs"), FileStatus::Removed);
}

TEST_P(TlsServerUpload, WrongPasswordIsTheServersRefusal)
{
    startServer();
    if (IsSkipped())
        return;
    site.write("a.txt", "a");
    site.update();
    site.ws.settings.password = "not" + site.login.password;
    const auto log = upload();
    EXPECT_TRUE(StartsWith(ErrorLine(log), "ERROR: 530")) << ErrorLine(log);
    EXPECT_EQ(site.statusOf("a.txt"), FileStatus::Modified);
    EXPECT_TRUE(site.remoteTree().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, TlsServerUpload, testing::Values("vsftpd", "pyftpdlib"));

TEST(FtpOverTls, RefusedConnectionIsTheConnectFailure)
{
    UploadSite site;
    site.ws.settings.server = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
    site.write("a.txt", "a");
    site.update();
    CurlFtpSession session(kShort, VerifiedBy(SharedTestCertificates().caFile()));
    const auto log = site.uploadWith(session);
    EXPECT_EQ(ErrorLine(log), "ERROR: The attempt to connect to the server failed. [wininet 12029]");
}

// vsftpd demands that every data connection resume the control connection's TLS session; each of
// many runs must carry all of its files.
TEST(FtpOverTls, VsftpdTakesEveryDataConnectionOfManyRuns)
{
    UploadSite site;
    std::string whyNot;
    const auto server =
        FtpServer::StartVsftpdTls(site.serverRoot(), site.login, SharedTestCertificates().server(), whyNot);
    if (!server)
        GTEST_SKIP() << "vsftpd left out: " << whyNot;
    site.useServer(*server);
    for (int run = 0; run < 20; ++run) {
        for (int file = 0; file < 5; ++file)
            site.write("f" + std::to_string(file) + ".txt",
                       "run " + std::to_string(run) + " file " + std::to_string(file));
        site.update();
        CurlFtpSession session(kShort, VerifiedBy(SharedTestCertificates().caFile()));
        const auto log = site.uploadWith(session);
        ASSERT_EQ(ErrorLine(log), "") << "run " << run;
        ASSERT_EQ(site.remoteTree()["f4.txt"], "run " + std::to_string(run) + " file 4");
    }
}

// A server that will not speak TLS hears neither the user name nor the password.
TEST(FtpOverTls, ServerRefusingTlsGetsNoLogin)
{
    UploadSite site;
    ScriptedFaults faults;
    faults.refuseAuthTls = true;
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    site.write("a.txt", "a");
    site.update();
    CurlFtpSession session(kShort, VerifiedBy(SharedTestCertificates().caFile()));
    const auto log = site.uploadWith(session);
    EXPECT_TRUE(StartsWith(ErrorLine(log), "ERROR: The server offers no TLS")) << ErrorLine(log);
    EXPECT_NE(ErrorLine(log).find("plain FTP"), std::string::npos);
    EXPECT_NE(std::find(log.begin(), log.end(), "disconnect"), log.end());
    EXPECT_FALSE(LoginReached(*server)) << testing::PrintToString(server->commands());
    EXPECT_EQ(site.statusOf("a.txt"), FileStatus::Modified);
}

// A certificate that a trusted authority signed and that fails all the same says what is wrong
// with it, and offers trusting its key only as the deliberate choice it is; the password stays.
TEST(FtpOverTls, CertificateProblemsAreNamed)
{
    const TestCertificates& certificates = SharedTestCertificates();
    const struct {
        std::string name;
        const CertificateFiles* shown;
        std::vector<std::string> saying;
    } cases[] = {
        {"for another name",
         &certificates.otherName(),
         {"is vouched for by a trusted authority, but it is for DNS:wrong.example, not for localhost, the "
          "name "
          "dialled",
          "only on purpose"}},
        {"expired", &certificates.expired(), {"The server's certificate expired on ", "only on purpose"}},
        {"self-signed", &certificates.selfSigned(), {"is not vouched for by a trusted authority"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadSite site;
        ScriptedFaults faults;
        faults.tls = c.shown;
        const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
        site.ws.settings.server = "localhost:" + std::to_string(server->port());
        site.write("a.txt", "a");
        site.update();
        CurlFtpSession session(kShort, VerifiedBy(certificates.caFile()));
        const std::string error = ErrorLine(site.uploadWith(session));
        EXPECT_TRUE(StartsWith(error,
                               "ERROR: The server's identity could not be verified, so the password was "
                               "not sent. "))
            << error;
        for (const std::string& words : c.saying)
            EXPECT_NE(error.find(words), std::string::npos) << error << "\nlacks: " << words;
        EXPECT_NE(error.find("--trust " + c.shown->publicKeyPin), std::string::npos) << error;
        EXPECT_FALSE(LoginReached(*server)) << testing::PrintToString(server->commands());
    }
}

// A refused PROT P comes after the login, which went over TLS: the text says so, with the server's
// words, and no file goes over an unprotected data connection.
TEST(FtpOverTls, RefusedDataProtectionSaysTheLoginWentOverTls)
{
    UploadSite site;
    ScriptedFaults faults;
    faults.tls = &SharedTestCertificates().server();
    faults.replies = {{"PROT P", "534 Protection level P not allowed."}};
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    site.write("a.txt", "a");
    site.update();
    CurlFtpSession session(kShort, VerifiedBy(SharedTestCertificates().caFile()));
    const std::string error = ErrorLine(site.uploadWith(session));
    EXPECT_TRUE(StartsWith(error,
                           "ERROR: 534 Protection level P not allowed. The user name and password went to "
                           "the server over TLS"))
        << error;
    EXPECT_TRUE(error.ends_with("[wininet 12003]")) << error;
    EXPECT_EQ(error.find("not sent"), std::string::npos) << error;
    EXPECT_EQ(site.statusOf("a.txt"), FileStatus::Modified);
    EXPECT_TRUE(site.remoteTree().empty());
}

struct CertificateCase {
    std::string name;
    bool serverShowsSelfSigned; // else the certificate the test authority signed
    bool pinSelfSigned;         // else pin the other one, or none when the server is verified
    bool answerYes;
    bool windowAsked;
    bool loginReached;
    bool mayAsk; // else the session of an unattended run, which asks nobody
};

class ServerCertificate : public testing::TestWithParam<CertificateCase> {};

// Through the project's own session: what the window is asked, what reaches the server, what is
// pinned afterwards.
TEST_P(ServerCertificate, IsTrustedOnlyWhenVerifiedPinnedOrAccepted)
{
    const CertificateCase& c = GetParam();
    const TestCertificates& certificates = SharedTestCertificates();
    UploadSite site;
    ScriptedFaults faults;
    faults.tls = c.serverShowsSelfSigned ? &certificates.selfSigned() : &certificates.server();
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    site.ws.settings.transport = Transport::Ftps;
    if (c.serverShowsSelfSigned)
        site.ws.settings.tlsPin = c.pinSelfSigned ? certificates.selfSigned().publicKeyPin : "";
    else
        site.ws.settings.tlsPin = certificates.selfSigned().publicKeyPin; // another key than the server's
    const std::string pinBefore = site.ws.settings.tlsPin;
    site.tw.screen.yesNoAnswer = c.answerYes;
    site.write("a.txt", "a");
    site.update();

    const auto session =
        MakeSession(site.ws.settings, {site.ws.screen, site.ws.cancelRequested}, {}, c.mayAsk);
    const auto log = site.uploadWith(*session);
    const std::string shown =
        c.serverShowsSelfSigned ? certificates.selfSigned().publicKeyPin : certificates.server().publicKeyPin;
    EXPECT_EQ(!site.tw.screen.messages.empty(), c.windowAsked);
    if (c.windowAsked) {
        const auto& question = site.tw.screen.messages.front();
        EXPECT_NE(question.text.find(shown), std::string::npos);
        // A key other than the pinned one is a warning that shows both.
        const bool changed = !pinBefore.empty();
        EXPECT_EQ(question.icon, changed ? MessageIcon::Exclamation : MessageIcon::Question);
        if (changed) {
            EXPECT_NE(question.text.find("Trusted until now: " + pinBefore), std::string::npos)
                << question.text;
        }
    }
    EXPECT_EQ(LoginReached(*server), c.loginReached) << testing::PrintToString(server->commands());
    if (c.loginReached) {
        EXPECT_EQ(ErrorLine(log), "");
        EXPECT_EQ(site.ws.settings.tlsPin, c.answerYes ? shown : pinBefore);
        EXPECT_EQ(site.remoteTree()["a.txt"], "a");
    } else {
        const std::string error = ErrorLine(log);
        EXPECT_TRUE(StartsWith(error, "ERROR: The server's identity could not be verified")) << error;
        // The user who said No is told so in a sentence; a run that could not ask says how to trust.
        if (c.windowAsked) {
            EXPECT_NE(error.find("You did not trust the server's certificate"), std::string::npos) << error;
            EXPECT_EQ(error.find("--trust"), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find("--trust " + shown), std::string::npos) << error;
        }
        EXPECT_EQ(site.ws.settings.tlsPin, pinBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerCertificate,
    testing::Values(CertificateCase{"SelfSignedRefused", true, false, false, true, false, true},
                    CertificateCase{"SelfSignedAccepted", true, false, true, true, true, true},
                    CertificateCase{"SelfSignedPinned", true, true, false, false, true, true},
                    CertificateCase{"SelfSignedUnattended", true, false, true, false, false, false},
                    CertificateCase{"ImpostorOfThePinnedKeyRefused", false, false, false, true, false, true},
                    CertificateCase{"ImpostorAcceptedRepins", false, false, true, true, true, true}),
    [](const auto& test) { return test.param.name; });

// Behind a pinned key the name is not checked, so the warning about the change says it.
TEST(FtpOverTls, ChangedCertificateForAnotherNameIsWarnedOfBoth)
{
    const TestCertificates& certificates = SharedTestCertificates();
    UploadSite site;
    ScriptedFaults faults;
    faults.tls = &certificates.otherName();
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    site.ws.settings.transport = Transport::Ftps;
    site.ws.settings.tlsPin = certificates.selfSigned().publicKeyPin;
    site.tw.screen.yesNoAnswer = false;
    site.write("a.txt", "a");
    site.update();
    const auto session = MakeSession(site.ws.settings, {site.ws.screen, site.ws.cancelRequested});
    site.uploadWith(*session);
    ASSERT_EQ(site.tw.screen.messages.size(), 1u);
    const std::string& warning = site.tw.screen.messages.front().text;
    EXPECT_NE(warning.find("What changed: its key; and the certificate is for DNS:wrong.example, not for "
                           "127.0.0.1, the name dialled."),
              std::string::npos)
        << warning;
    EXPECT_FALSE(LoginReached(*server));
}

// On four connections the user is asked once, by the first; the others log in on the key the
// answer pinned, each with a TLS session of its own.
TEST(FtpOverTlsConnections, FourConnectionsAskOnceAndSendEverything)
{
    const TestCertificates& certificates = SharedTestCertificates();
    UploadSite site;
    ScriptedFaults faults;
    faults.tls = &certificates.selfSigned();
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    site.ws.settings.transport = Transport::Ftps;
    site.ws.settings.connections = 4;
    site.tw.screen.yesNoAnswer = true;
    for (int i = 0; i < 12; ++i)
        site.write("f" + std::to_string(i) + ".txt", std::to_string(i));
    site.update();
    const std::size_t before = site.tw.screen.logLines.size();
    RunUploadCommand(site.ws);
    const std::vector<std::string> log(site.tw.screen.logLines.begin() + static_cast<std::ptrdiff_t>(before),
                                       site.tw.screen.logLines.end());
    EXPECT_EQ(site.tw.screen.messages.size(), 1u);
    EXPECT_EQ(site.ws.settings.tlsPin, certificates.selfSigned().publicKeyPin);
    EXPECT_EQ(ErrorLine(log), "") << testing::PrintToString(log);
    const auto commands = server->commands();
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return StartsWith(c, "PASS"); }),
              4);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(site.remoteTree()["f" + std::to_string(i) + ".txt"], std::to_string(i));
}

} // namespace
} // namespace qvn::test
