// A run on a host that hangs up: through the tests' cutting proxy the run connects again after a
// pause and goes on with the entry it was at, so one run gets the site up however often the line
// is cut; what a new connection cannot mend (a refused password) is tried once only.
#include "publish/curl_sftp_session.h"
#include "support/cutting_proxy.h"
#include "support/ssh_servers.h"
#include "upload_site.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;

Lines LinesStartingWith(const Lines& log, const std::string& prefix)
{
    Lines found;
    std::copy_if(log.begin(), log.end(), std::back_inserter(found),
                 [&](const std::string& line) { return StartsWith(line, prefix); });
    return found;
}

// The local tree as the server's tree reads it: folders with a "/" and no content.
std::map<std::string, std::string> LocalTree(const UploadSite& site)
{
    return TreeContents(site.dir.file("site"));
}

bool AllUnchanged(const UploadSite& site)
{
    for (std::int32_t i = 0; i <= site.ws.table.lastIndex; ++i)
        if (site.ws.table.entries[static_cast<std::size_t>(i)].status != FileStatus::Unchanged)
            return false;
    return true;
}

class CutEveryFewHundredFiles : public testing::TestWithParam<int> {};

// 2,000 files, a cut every 300 uploads: one run, no ERROR line, the server equal to the local folder.
TEST_P(CutEveryFewHundredFiles, FirstUploadFinishesInOneRun)
{
    UploadSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
    ProxyCuts cuts;
    cuts.cutEveryUploads = 300;
    const auto proxy = CuttingProxy::Start(server->port(), cuts);
    site.ws.settings.server = proxy->address();
    site.ws.settings.retries = 3;
    site.ws.settings.temporaryNames = true;
    site.ws.settings.connections = GetParam();
    for (int i = 0; i < 2000; ++i)
        site.write("d" + std::to_string(i % 20) + "/page" + std::to_string(i) + ".html",
                   "<p>" + std::to_string(i) + "</p>");
    site.update();
    // Only the cuts may end a connection: a busy machine can hold the server or the proxy up past
    // a test's usual 5 s, which would count as one reconnect more.
    const Lines log = site.upload({std::chrono::seconds(30), std::chrono::seconds(30)});
    EXPECT_EQ(LinesStartingWith(log, "ERROR: "), Lines{});
    // One line for each cut. On four connections a connection that came back may be cut again
    // before it got anything done (its next upload may be the next 300th): then it says "2 of 3".
    const Lines reconnects = LinesStartingWith(log, "reconnect ");
    EXPECT_EQ(reconnects.size(), 6u) << testing::PrintToString(reconnects);
    for (const std::string& line : reconnects)
        EXPECT_NE(line.find(" of 3 after: "), std::string::npos) << line;
    EXPECT_EQ(proxy->cuts(), 6);
    EXPECT_EQ(site.remoteTree(), LocalTree(site));
    EXPECT_TRUE(AllUnchanged(site));
}

INSTANTIATE_TEST_SUITE_P(Connections, CutEveryFewHundredFiles, testing::Values(1, 4),
                         [](const auto& connections) { return std::to_string(connections.param); });

// A cut, a new connection that gets a file done, another cut, and a third login that the host
// answers with 421: each pause doubles from the last progress, and the run ends with everything up.
TEST(ReconnectingRun, A421AtTheThirdLoginIsWaitedOut)
{
    UploadSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
    ProxyCuts cuts;
    cuts.cutEveryUploads = 5;
    cuts.refuseConnections = {"3"};
    const auto proxy = CuttingProxy::Start(server->port(), cuts);
    site.ws.settings.server = proxy->address();
    site.ws.settings.retries = 3;
    // Uploads 5 and 10 are cut; 12 files take 14 uploads.
    for (int i = 0; i < 12; ++i)
        site.write("f" + std::to_string(i) + ".txt", std::to_string(i));
    site.update();
    const Lines log = site.upload();
    const Lines reconnects = LinesStartingWith(log, "reconnect ");
    ASSERT_EQ(reconnects.size(), 3u) << testing::PrintToString(log);
    EXPECT_TRUE(StartsWith(reconnects[0], "reconnect 1 of 3 after: ")) << reconnects[0];
    EXPECT_TRUE(StartsWith(reconnects[1], "reconnect 1 of 3 after: ")) << "progress in between";
    EXPECT_TRUE(StartsWith(reconnects[2], "reconnect 2 of 3 after: ")) << reconnects[2];
    EXPECT_NE(reconnects[2].find("421"), std::string::npos) << reconnects[2];
    EXPECT_EQ(LinesStartingWith(log, "ERROR: "), Lines{});
    EXPECT_EQ(proxy->refused(), 1);
    EXPECT_EQ(site.remoteTree(), LocalTree(site));
}

// Four connections, and each one the host cuts gets a 421 when it tries to come back: the
// connection that is left does the work of the others. Every byte waits 30 ms on the line, so the
// last connection still works when the others give up.
TEST(ReconnectingRun, AConnectionThatCannotComeBackLeavesItsWorkToTheOthers)
{
    UploadSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
    ProxyCuts cuts;
    cuts.cutEveryUploads = 10; // uploads 10, 20 and 30 of 38
    cuts.refuseConnections = {"5", "6", "7"};
    cuts.delayMs = 30;
    const auto proxy = CuttingProxy::Start(server->port(), cuts);
    site.ws.settings.server = proxy->address();
    site.ws.settings.retries = 1;
    site.ws.settings.connections = 4;
    for (int i = 0; i < 35; ++i)
        site.write("f" + std::to_string(i) + ".txt", std::to_string(i));
    site.update();
    const Lines log = site.upload();
    EXPECT_EQ(LinesStartingWith(log, "reconnect 1 of 1 after: ").size(), 3u) << testing::PrintToString(log);
    EXPECT_EQ(LinesStartingWith(log, "reconnect given up").size(), 3u);
    EXPECT_EQ(LinesStartingWith(log, "ERROR: "), Lines{});
    EXPECT_EQ(site.remoteTree(), LocalTree(site));
    EXPECT_TRUE(AllUnchanged(site));
}

// The one connection cannot come back: the run ends with what lost it, and what is left stays to do.
TEST(ReconnectingRun, TheLastConnectionGivenUpEndsTheRun)
{
    UploadSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
    ProxyCuts cuts;
    cuts.cutEveryUploads = 3;
    cuts.refuseConnections = {"2", "3"};
    const auto proxy = CuttingProxy::Start(server->port(), cuts);
    site.ws.settings.server = proxy->address();
    site.ws.settings.retries = 2;
    for (int i = 0; i < 5; ++i)
        site.write("f" + std::to_string(i) + ".txt", std::to_string(i));
    site.update();
    const Lines log = site.upload();
    const Lines reconnects = LinesStartingWith(log, "reconnect ");
    ASSERT_EQ(reconnects.size(), 2u) << testing::PrintToString(log);
    EXPECT_TRUE(StartsWith(reconnects[1], "reconnect 2 of 2 after: ")) << reconnects[1];
    EXPECT_FALSE(LinesStartingWith(log, "ERROR: ").empty());
    EXPECT_EQ(site.statusOf("f1.txt"), FileStatus::Unchanged);
    for (const char* left : {"f2.txt", "f3.txt", "f4.txt"})
        EXPECT_EQ(site.statusOf(left), FileStatus::Modified) << left;
}

// A new connection cannot mend a wrong password: one login, one ERROR line, no reconnect.
TEST(ReconnectingRun, ARefusedPasswordIsTriedOnceOnly)
{
    UploadSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
    site.useServer(*server);
    site.ws.settings.retries = 3;
    site.ws.settings.password = "not " + site.login.password;
    site.write("index.html", "home");
    site.update();
    const Lines log = site.upload();
    EXPECT_EQ(LinesStartingWith(log, "reconnect"), Lines{});
    EXPECT_EQ(LinesStartingWith(log, "ERROR: ").size(), 1u) << testing::PrintToString(log);
    const Lines commands = server->commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "PASS ****"), 1);
    EXPECT_EQ(site.statusOf("index.html"), FileStatus::Modified);
}

// Without retries a cut ends the run as it always did; the next run finishes the work.
TEST(ReconnectingRun, WithoutRetriesACutEndsTheRun)
{
    UploadSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
    ProxyCuts cuts;
    cuts.cutEveryUploads = 3;
    const auto proxy = CuttingProxy::Start(server->port(), cuts);
    site.ws.settings.server = proxy->address();
    for (int i = 0; i < 4; ++i)
        site.write("f" + std::to_string(i) + ".txt", std::to_string(i));
    site.update();
    const Lines log = site.upload();
    EXPECT_EQ(LinesStartingWith(log, "reconnect"), Lines{});
    EXPECT_EQ(LinesStartingWith(log, "ERROR: ").size(), 1u) << testing::PrintToString(log);
    EXPECT_EQ(site.statusOf("f2.txt"), FileStatus::Modified);
    EXPECT_EQ(site.statusOf("f3.txt"), FileStatus::Modified);
    EXPECT_EQ(LinesStartingWith(site.upload(), "ERROR: "), Lines{});
    EXPECT_EQ(site.remoteTree(), LocalTree(site));
}

// A large file cut at 60 %: after the reconnect only the rest crosses the line, counted at the
// proxy, and the server's copy equals the local file.
TEST(ReconnectingRun, ALargeFileCutAtSixtyPercentSendsOnlyTheRest)
{
    UploadSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
    constexpr long long size = 8 << 20;
    ProxyCuts cuts;
    cuts.cutUploadAfter = {{".video.mp4.qvn-part", size * 60 / 100}};
    const auto proxy = CuttingProxy::Start(server->port(), cuts);
    site.ws.settings.server = proxy->address();
    site.ws.settings.retries = 3;
    site.ws.settings.temporaryNames = true;
    std::string content(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) >> 5);
    site.write("video.mp4", content);
    site.update();
    const Lines log = site.upload();
    EXPECT_EQ(LinesStartingWith(log, "ERROR: "), Lines{});
    EXPECT_EQ(LinesStartingWith(log, "reconnect 1 of 3 after: ").size(), 1u) << testing::PrintToString(log);
    const std::vector<ProxiedUpload> uploads = proxy->uploads(2);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_TRUE(uploads[0].cut);
    EXPECT_EQ(uploads[1].command, "APPE .video.mp4.qvn-part");
    EXPECT_LE(uploads[1].bytes, size * 45 / 100);
    EXPECT_EQ(site.remoteTree(), (std::map<std::string, std::string>{{"video.mp4", content}}));
    EXPECT_EQ(site.statusOf("video.mp4"), FileStatus::Unchanged);
}

// Over SFTP as over FTP: the SSH connection cut in the middle of a large file comes back and the
// file goes on from what the server holds.
TEST(ReconnectingRun, AnSftpConnectionCutInTheMiddleOfAFileComesBack)
{
    UploadSite site;
    const SshKeyPair clientKey = MakeSshKeyPair(site.dir, "client_ed25519");
    const auto server =
        SshServer::StartAsyncssh(site.serverRoot(), {"qvn", RandomPassword(), clientKey.publicKey});
    ProxyCuts cuts;
    cuts.ftp = false;
    constexpr long long size = 4 << 20;
    cuts.cutAfterBytes = size / 2;
    const auto proxy = CuttingProxy::Start(server->port(), cuts);
    site.ws.settings.server = proxy->address();
    site.ws.settings.user = "qvn";
    site.ws.settings.password = "";
    site.ws.settings.transport = Transport::Sftp;
    site.ws.settings.retries = 3;
    site.ws.settings.temporaryNames = true;
    std::string content(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) >> 5);
    site.write("video.mp4", content);
    site.update();
    SftpSecurity security;
    security.knownHostsFile = site.dir.writeFile(
        "known_hosts", "[127.0.0.1]:" + std::to_string(proxy->port()) + " " +
                           server->knownHostsLine().substr(server->knownHostsLine().find(' ') + 1) + "\n");
    security.privateKeyFile = clientKey.privateKeyFile;
    CurlSftpSession session(security, {std::chrono::seconds(5), std::chrono::seconds(5)});
    const Lines log = site.uploadWith(session);
    EXPECT_EQ(LinesStartingWith(log, "ERROR: "), Lines{}) << testing::PrintToString(log);
    EXPECT_EQ(LinesStartingWith(log, "reconnect 1 of 3 after: ").size(), 1u) << testing::PrintToString(log);
    EXPECT_EQ(site.remoteTree(), (std::map<std::string, std::string>{{"video.mp4", content}}));
    const std::vector<long long> carried = proxy->connectionBytes(2);
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_LE(carried[1], size * 3 / 5) << "the rest and the protocol around it";
}

} // namespace
} // namespace qvn::test
