// The upload run against servers that fail in the ways a real network does. After each fault the
// saved and re-read project must say exactly what is on the server and what is still to do.
#include "publish/curl_sftp_session.h"
#include "publish/ftp_error_text.h"
#include "upload_site.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Statuses = std::map<std::string, FileStatus>;

// Everything Unchanged is on the server as it is locally; everything else has the given status.
void ExpectNothingLost(UploadSite& site, const Statuses& stillToDo)
{
    ASSERT_TRUE(WriteProject(site.ws));
    TestWorkspace reread;
    reread.ws.settings.projectPath = site.ws.settings.projectPath;
    ASSERT_TRUE(ReadProject(reread.ws));
    EXPECT_EQ(reread.ws.settings.password, site.login.password);
    Statuses pending;
    for (std::int32_t i = 0; i <= reread.ws.table.lastIndex; ++i) {
        const FileEntry& entry = reread.ws.table.entries[static_cast<std::size_t>(i)];
        if (entry.status != FileStatus::Unchanged) {
            pending[entry.fileName] = entry.status;
            continue;
        }
        const std::string remote =
            site.serverRoot() + "/" + RemotePath(reread.ws.settings.remoteFolder, entry.fileName);
        if (entry.folder)
            EXPECT_TRUE(std::filesystem::is_directory(remote)) << entry.fileName;
        else
            EXPECT_EQ(ReadWholeFile(remote), ReadWholeFile(site.local(entry.fileName))) << entry.fileName;
    }
    EXPECT_EQ(pending, stillToDo);
}

// The lines from "connect" to the end line, without the time stamps of the start and end lines.
std::vector<std::string> RunLines(const std::vector<std::string>& log)
{
    std::vector<std::string> lines;
    for (const auto& line : log)
        if (!StartsWith(line, "upload start ") && !StartsWith(line, "upload ende  "))
            lines.push_back(line);
    return lines;
}

std::size_t Logins(const FtpServer& server)
{
    const auto commands = server.commands();
    return static_cast<std::size_t>(std::count_if(
        commands.begin(), commands.end(), [](const std::string& c) { return StartsWith(c, "USER "); }));
}

// Every fault on one connection and on four: each run ends cleanly on all of them.
class NetworkFault : public testing::TestWithParam<int> {
  protected:
    void SetUp() override
    {
        site.ws.settings.connections = GetParam();
        site.write("a.txt", "first");
        site.write("big.bin", std::string(8 << 20, 'x'));
        site.write("c.txt", "last");
        site.update();
    }

    bool severalConnections() const { return GetParam() > 1; }

    UploadSite site;
};

INSTANTIATE_TEST_SUITE_P(Connections, NetworkFault, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& connections) {
                             return std::to_string(connections.param);
                         });

TEST_P(NetworkFault, WrongPasswordEndsWithTheServersReply)
{
    FtpLogin other = site.login;
    other.password = "not-" + site.login.password;
    const auto server = FtpServer::StartScripted(site.serverRoot(), other, {});
    site.useServer(*server);
    const auto log = site.upload();
    EXPECT_EQ(RunLines(log),
              (std::vector<std::string>{"connect " + server->address(),
                                        "ERROR: 530 Login incorrect. [wininet 12003]", "disconnect"}));
    ExpectNothingLost(site, {{"a.txt", FileStatus::Modified},
                             {"big.bin", FileStatus::Modified},
                             {"c.txt", FileStatus::Modified}});
}

TEST_P(NetworkFault, ServerThatCannotBeReachedGivesItsCode)
{
    const std::string refused = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
    // A label longer than 63 characters is refused by the resolver itself, so no query leaves the
    // machine; the name is under ".invalid" all the same.
    const std::string unresolvable = std::string(64, 'q') + ".invalid";
    const struct {
        std::string server;
        std::string error;
    } cases[] = {
        {refused, "ERROR: The attempt to connect to the server failed. [wininet 12029]"},
        {unresolvable, "ERROR: The server name could not be resolved. [wininet 12007]"},
        {"host:99999", "ERROR: The URL is invalid. [wininet 12005]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        site.ws.settings.server = c.server;
        EXPECT_EQ(RunLines(site.upload()),
                  (std::vector<std::string>{"connect " + c.server, c.error, "disconnect"}));
        ExpectNothingLost(site, {{"a.txt", FileStatus::Modified},
                                 {"big.bin", FileStatus::Modified},
                                 {"c.txt", FileStatus::Modified}});
    }
}

TEST_P(NetworkFault, ServerThatNeverAnswersTimesOut)
{
    ScriptedFaults faults;
    faults.silent = true;
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    const auto started = std::chrono::steady_clock::now();
    const auto log = site.upload({std::chrono::seconds(2), std::chrono::seconds(2)});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
        << "the lowered timeout applies";
    EXPECT_EQ(RunLines(log),
              (std::vector<std::string>{"connect " + server->address(),
                                        "ERROR: The request has timed out. [wininet 12002]", "disconnect"}));
    ExpectNothingLost(site, {{"a.txt", FileStatus::Modified},
                             {"big.bin", FileStatus::Modified},
                             {"c.txt", FileStatus::Modified}});
}

// A wait on a server that says nothing asks the caller now and then (the window paints, Escape
// arrives), long before any timeout, on either transport; the caller's no ends the wait.
TEST(WaitingOnTheServer, AsksTheCallerAndEndsWhenItSaysSo)
{
    ScriptedFaults faults;
    faults.silent = true;
    UploadSite site;
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    const FtpTimeouts patient{std::chrono::seconds(60), std::chrono::seconds(60)};
    SftpSecurity ssh;
    ssh.knownHostsFile = site.local("known_hosts");
    CurlFtpSession ftp(patient);
    CurlSftpSession sftp(ssh, patient);
    const struct {
        const char* transport;
        RemoteSession& session;
        std::function<void(WaitHook)> setHook;
    } cases[] = {
        {"ftp", ftp, [&](WaitHook hook) { ftp.whileWaiting(std::move(hook)); }},
        {"sftp", sftp, [&](WaitHook hook) { sftp.whileWaiting(std::move(hook)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transport);
        int asked = 0;
        c.setHook([&] { return ++asked < 3; });
        ASSERT_TRUE(c.session.open());
        const SessionResult<> connected = c.session.connect(server->address(), "user", "secret");
        ASSERT_FALSE(connected);
        EXPECT_EQ(connected.error().error, SessionError::Cancelled);
        EXPECT_EQ(asked, 3);
        c.session.close();
    }
}

TEST(WaitingOnTheServer, EscapeDuringTheLoginEndsTheUploadWithNothingLost)
{
    ScriptedFaults faults;
    faults.silent = true;
    UploadSite site;
    site.write("a.txt", "a");
    site.update();
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    CurlFtpSession session({std::chrono::seconds(60), std::chrono::seconds(60)});
    int asked = 0;
    session.whileWaiting([&] {
        if (++asked == 2)
            site.ws.cancelRequested = true; // the window saw Escape
        return !site.ws.cancelRequested;
    });
    EXPECT_EQ(RunLines(site.uploadWith(session)),
              (std::vector<std::string>{
                  "connect " + server->address(),
                  "ERROR: " + SessionFailureText(SessionFailure(SessionError::Cancelled)), "disconnect"}));
    ExpectNothingLost(site, {{"a.txt", FileStatus::Modified}});
}

TEST_P(NetworkFault, ConnectionDroppedDuringATransferEndsThePass)
{
    ScriptedFaults faults;
    faults.dropDuringStore = "big.bin";
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    const std::string error = "ERROR: The connection with the server has been terminated. [wininet 12030]";
    if (!severalConnections()) {
        EXPECT_EQ(RunLines(site.upload()),
                  (std::vector<std::string>{"connect " + server->address(), "put   a.txt (5.0 B)",
                                            "put   big.bin (8.0 MB)", error, "disconnect"}));
        ExpectNothingLost(site, {{"big.bin", FileStatus::Modified}, {"c.txt", FileStatus::Modified}});
        return;
    }
    // The first connection starts while the others log in, so c.txt goes up when another one took
    // it before the drop: what a connection has in hand is finished, not thrown away. Either way
    // the log tells each file once, in the order one connection would, the error right after the
    // line of the dropped transfer.
    const std::vector<std::string> lines = RunLines(site.upload());
    const std::vector<std::string> head{"connect " + server->address(), "put   a.txt (5.0 B)",
                                        "put   big.bin (8.0 MB)", error};
    ASSERT_GE(lines.size(), head.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), head);
    EXPECT_EQ(lines.back(), "disconnect");
    const bool cSent = lines.size() == head.size() + 2;
    if (cSent) {
        EXPECT_EQ(lines[4], "put   c.txt (4.0 B)");
        ExpectNothingLost(site, {{"big.bin", FileStatus::Modified}});
    } else {
        EXPECT_EQ(lines.size(), head.size() + 1);
        ExpectNothingLost(site, {{"big.bin", FileStatus::Modified}, {"c.txt", FileStatus::Modified}});
    }
}

TEST_P(NetworkFault, FailedDeletionLetsTheTransfersGoOnOnTheSameConnection)
{
    ScriptedFaults faults;
    faults.replies["DELE a.txt"] = "550 a.txt: Permission denied.";
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    site.upload();
    std::filesystem::remove(site.local("a.txt"));
    site.write("c.txt", "last, changed");
    site.update();
    const std::size_t loginsBefore = Logins(*server);

    EXPECT_EQ(RunLines(site.upload()),
              (std::vector<std::string>{"connect " + server->address(), "del   a.txt",
                                        "ERROR: 550 a.txt: Permission denied. [wininet 12003]",
                                        "put   c.txt (13.0 B)", "disconnect"}));
    // Two operations: no connection beyond the second one, which would have nothing to do.
    EXPECT_EQ(Logins(*server), loginsBefore + std::min<std::size_t>(static_cast<std::size_t>(GetParam()), 2));
    ExpectNothingLost(site, {{"a.txt", FileStatus::Remove}});
}

// A refusal of one file is no reason to leave the others unsent.
TEST_P(NetworkFault, RefusedTransferCostsOnlyItsOwnEntry)
{
    ScriptedFaults faults;
    faults.replies["STOR big.bin"] = "553 big.bin: Disk quota exceeded.";
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    const std::string error = "ERROR: 553 big.bin: Disk quota exceeded. [wininet 12003]";
    // On any number of connections the log reads as one connection's: each file once.
    EXPECT_EQ(
        RunLines(site.upload()),
        (std::vector<std::string>{"connect " + server->address(), "put   a.txt (5.0 B)",
                                  "put   big.bin (8.0 MB)", error, "put   c.txt (4.0 B)", "disconnect"}));
    ExpectNothingLost(site, {{"big.bin", FileStatus::Modified}});
}

TEST(ConnectionLimit, ServerRefusingMoreLeavesTheRunOnThoseItGotWithOneLine)
{
    UploadSite site;
    for (int i = 0; i < 12; ++i)
        site.write("f" + std::to_string(i) + ".txt", std::string(static_cast<std::size_t>(i) * 100, 'x'));
    site.update();
    site.ws.settings.connections = 4;
    ScriptedFaults faults;
    faults.maxConnections = 2;
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    const auto lines = RunLines(site.upload());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "connections: 2 of 4, the server refused more: 421 Too many users, try later. "
                        "[wininet 12003]");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return StartsWith(line, "ERROR"); }),
              0);
    EXPECT_EQ(lines.back(), "disconnect");
    ExpectNothingLost(site, {});
}

} // namespace
} // namespace qvn::test
