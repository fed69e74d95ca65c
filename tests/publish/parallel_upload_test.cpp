// The upload on several connections against a shared scripted server: the order rules, the log
// and the statuses of one connection, faults on any connection.
#include "publish/ftp_error_text.h"
#include "publish/upload_command.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;

// What every session of a run does to one server: calls recorded as they start and end, in one
// sequence, with the session that made them.
struct SharedServer {
    // Both numbers come from the server's one clock, so a call whose start is greater than
    // another's end truly began after it. While a call is under way its end stays -1.
    struct Call {
        std::string name; // "put www/a.html", "rmdir www/old"
        int session;
        int started;
        int ended = -1;
        bool succeeded = false;
    };

    // Guards the calls, the clock, the logins and the model, which the sessions of a run change
    // from several threads. The settings below are filled in by a test before its run starts.
    std::mutex mutex;
    std::vector<Call> calls;
    int clock = 0;
    // Counts successful logins only. It is not reset between runs, so a test that compares it has
    // to set it to 0 first.
    int logins = 0;
    int maxLogins = 0; // more get 421; 0: no limit
    std::map<std::string, SessionFailure> failures;
    std::map<std::string, RemoteKind> present; // what the server holds, by remote name
    std::string heldPut;                       // this put waits until the run cancels it
    int firstAnswerAfterLogins = 0;            // the first call is answered once that many logged in
    // Atomic because a session sets it and the screen reads it without taking the mutex.
    std::atomic<bool> holding = false;
    int clockAtEscape = -1; // the sequence number at which Escape was pressed

    // Returns a copy made under the lock, so a test can walk it without holding the mutex.
    std::vector<Call> recorded()
    {
        const std::lock_guard lock(mutex);
        return calls;
    }
};

// One connection of a run. The number tells the sessions apart in the recorded calls, while
// everything else lives in the shared server, which has to outlive the session.
class SharedSession : public RemoteSession {
  public:
    SharedSession(SharedServer& server, int number) : server_(server), number_(number) {}

    SessionResult<> open() override { return {}; }
    SessionResult<> connect(const std::string&, const std::string&, const std::string&) override
    {
        // A login is counted but not recorded as a call, so the list of calls holds file
        // operations only. A prepared failure under the name connect is checked before the limit.
        const std::lock_guard lock(server_.mutex);
        if (server_.failures.contains("connect"))
            return std::unexpected(server_.failures.at("connect"));
        if (server_.maxLogins > 0 && server_.logins >= server_.maxLogins)
            return Failed(SessionError::ServerReply, "421 Too many users, try later.\r\n");
        ++server_.logins;
        return {};
    }
    SessionResult<> removeDirectory(const std::string& name) override { return call("rmdir " + name); }
    SessionResult<> deleteFile(const std::string& name) override { return call("del " + name); }
    SessionResult<> createDirectory(const std::string& name) override { return call("mkdir " + name); }
    SessionResult<> putFile(const std::string&, const std::string& name,
                            const TransferProgress& progress) override
    {
        if (name != server_.heldPut)
            return call("put " + name);
        // Tells the screen that the transfer is under way, which is its cue to press Escape.
        server_.holding = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Asks again every millisecond until the run says stop. The ten seconds keep a run that
        // never cancels from hanging the test.
        while (progress(1, 2) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Recorded only after the wait, so this put gets its start number around or after Escape.
        // That is why the Escape test allows each session one late start.
        return call("put " + name, SessionFailure{SessionError::Cancelled, {}});
    }
    // What the run looks at after a refusal; told from the server's state, not recorded as a call.
    SessionResult<RemoteKind> kindOf(const std::string& name) override
    {
        const std::lock_guard lock(server_.mutex);
        const auto at = server_.present.find(name);
        return at == server_.present.end() ? RemoteKind::Missing : at->second;
    }
    SessionResult<> rename(const std::string&, const std::string&) override
    {
        // Renaming is not modelled here, so a run that tried it would get a failure instead of an
        // invented success. The other operations answered with Internal work the same way.
        return Failed(SessionError::Internal);
    }
    SessionResult<std::int64_t> size(const std::string&) override { return Failed(SessionError::Internal); }
    bool offersChecksum() const override { return false; }
    SessionResult<std::uint32_t> checksum(const std::string&) override
    {
        return Failed(SessionError::Internal);
    }
    SessionResult<std::vector<RemoteItem>> listFolder(const std::string&) override
    {
        return Failed(SessionError::Internal);
    }
    void close() override {}

  private:
    // Takes the lock twice, once to note the start and once to settle the outcome, and sleeps in
    // between without it. Holding it throughout would make the calls run one after another and
    // hide any mistake in their order.
    SessionResult<> call(const std::string& name, std::optional<SessionFailure> forced = {})
    {
        // An index, not a reference: another session may append a call while the lock is free and
        // move the vector's elements.
        std::size_t slot;
        {
            const std::lock_guard lock(server_.mutex);
            slot = server_.calls.size();
            server_.calls.push_back({name, number_, server_.clock++});
        }
        // Only the very first call in the list waits, so a test that relies on the wait has to
        // clear the calls before its run.
        if (slot == 0)
            waitForLogins();
        std::this_thread::sleep_for(std::chrono::milliseconds(3)); // a round trip, so calls overlap
        const std::lock_guard lock(server_.mutex);
        auto& call = server_.calls[slot];
        call.ended = server_.clock++;
        // A forced failure comes first, then one prepared under the call's full text. Prepared
        // failures stay in place, so the same call tried again fails again.
        const auto failure = forced                            ? forced
                             : server_.failures.contains(name) ? std::optional(server_.failures.at(name))
                                                               : std::nullopt;
        call.succeeded = !failure;
        if (failure)
            return std::unexpected(*failure);
        // Drops the verb: put www/a.html gives www/a.html.
        const std::string target = name.substr(name.find(' ') + 1);
        // The model does not ask whether the parent folder exists or whether a removed folder is
        // empty. Order is judged from the recorded numbers instead.
        if (name.starts_with("rmdir ") || name.starts_with("del "))
            server_.present.erase(target);
        else
            server_.present[target] = name.starts_with("mkdir ") ? RemoteKind::Folder : RemoteKind::File;
        return {};
    }

    // A first operation slow enough for every further connection to log in meanwhile.
    void waitForLogins()
    {
        // Giving up after ten seconds lets the run go on. A test that needed all the connections
        // then fails on its count instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            {
                // The lock is held for the comparison only, since connect() needs the same mutex
                // to raise the count being waited for.
                const std::lock_guard lock(server_.mutex);
                if (server_.logins >= server_.firstAnswerAfterLogins)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    SharedServer& server_;
    const int number_;
};

// Escape, pressed once the held transfer is on its way.
class EscapeScreen : public FakeScreen {
  public:
    void processMessages() override
    {
        FakeScreen::processMessages();
        // The pointers are null until the fixture sets them. The test of cancelRequested makes the
        // key press happen once, so the clock value is not overwritten later.
        if (server && server->holding && ws && !ws->cancelRequested) {
            ws->cancelRequested = true;
            const std::lock_guard lock(server->mutex);
            // Read after the flag is set. It is the next number to be given out, so calls numbered
            // from here on began with the flag already up.
            server->clockAtEscape = server->clock;
        }
    }
    SharedServer* server = nullptr;
    Workspace* ws = nullptr;
};

FileEntry Entry(const std::string& name, FileStatus status, bool folder = false)
{
    FileEntry entry;
    entry.status = status;
    entry.fileName = name;
    entry.folder = folder;
    // Every file is 10 bytes, which gives the 10.0 B in the log lines and makes the bytes sent ten
    // times the files sent. Folders carry -1 for both size and checksum.
    entry.size = folder ? -1 : 10;
    entry.crc32 = folder ? -1 : 0;
    return entry;
}

// Gives each test a fresh server, screen and workspace with the same table of 29 entries. Tests
// set up the server and then call upload(), which can be repeated because it starts from the saved
// table each time.
class ParallelUpload : public testing::Test {
  protected:
    ParallelUpload()
    {
        InitSystemInfo();
        // EXPECT rather than ASSERT, because ASSERT returns from the function and can't be used in
        // a constructor.
        EXPECT_TRUE(language.LanguageOpenAndLoad("Quorvane", ProgramVersion(), "main", "qvn.lng",
                                                 QVN_SOURCE_DIR "/data"));
        screen.server = &server;
        screen.ws = &ws;
        ws.settings.server = "ftp.example.org";
        ws.settings.user = "site";
        ws.settings.password = "secret";
        ws.settings.localFolder = "/home/me/site";
        ws.settings.remoteFolder = "www/";
        ws.settings.logPath = dir.file("site.log");
        // In the table's order: a folder before everything in it.
        AddEntry(ws.table, Entry("a.html", FileStatus::Modified));
        AddEntry(ws.table, Entry("gone.txt", FileStatus::Remove));
        AddEntry(ws.table, Entry("ignored.txt", FileStatus::Ignore));
        AddEntry(ws.table, Entry("img", FileStatus::Modified, true));
        // With a.html at index 0, gone.txt at 1, ignored.txt at 2 and img at 3, these files take 4
        // to 9. Later tests rely on it: 6 is img\2.gif and 7 is img\3.gif, so an entry added
        // earlier shifts them.
        for (int i = 0; i < 6; ++i)
            AddEntry(ws.table, Entry("img\\" + std::to_string(i) + ".gif", FileStatus::Modified));
        AddEntry(ws.table, Entry("img\\thumbs", FileStatus::Modified, true));
        AddEntry(ws.table, Entry("img\\thumbs\\0.gif", FileStatus::Modified));
        AddEntry(ws.table, Entry("old", FileStatus::Remove, true));
        for (int i = 0; i < 5; ++i)
            AddEntry(ws.table, Entry("old\\" + std::to_string(i) + ".txt", FileStatus::Remove));
        AddEntry(ws.table, Entry("old\\sub", FileStatus::Remove, true));
        AddEntry(ws.table, Entry("old\\sub\\x.txt", FileStatus::Remove));
        AddEntry(ws.table, Entry("same.html", FileStatus::Unchanged));
        for (int i = 0; i < 8; ++i)
            AddEntry(ws.table, Entry("z" + std::to_string(i) + ".html", FileStatus::Modified));
        initial = ws.table;
    }

    // The run's lines without the time-stamped start and end lines.
    Lines upload(int connections) { return uploadWithOutcome(connections).second; }

    std::pair<UploadOutcome, Lines> uploadWithOutcome(int connections)
    {
        // Table, log and the model's contents start anew here. The recorded calls, the logins, the
        // clock and the failures carry over from an earlier run unless the test resets them.
        ws.table = initial;
        screen.logLines.clear();
        server.present.clear();
        // Only entries marked for removal are on the server at first, because a run needs
        // something to delete. Modified entries are absent, as if never uploaded.
        for (std::int32_t i = 0; i <= initial.lastIndex; ++i)
            if (const FileEntry& entry = initial.entries[static_cast<std::size_t>(i)];
                entry.status == FileStatus::Remove)
                server.present[RemotePath("www/", entry.fileName)] =
                    entry.folder ? RemoteKind::Folder : RemoteKind::File;
        for (const auto& [name, kind] : alsoPresent)
            server.present[name] = kind;
        // Applied last, so a name listed in both sets ends up absent.
        for (const std::string& name : missing)
            server.present.erase(name);
        ws.settings.connections = connections;
        // Numbers the sessions from 0 in the order the run asks for them.
        int made = 0;
        const UploadOutcome outcome =
            RunUploadCommand(ws, [&](bool) { return std::make_unique<SharedSession>(server, made++); });
        Lines lines;
        for (const auto& line : screen.logLines)
            if (!line.starts_with("upload start ") && !line.starts_with("upload ende  "))
                lines.push_back(line);
        return {outcome, lines};
    }

    std::vector<FileStatus> statuses() const
    {
        std::vector<FileStatus> result;
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            result.push_back(ws.table.entries[static_cast<std::size_t>(i)].status);
        return result;
    }

    // Every entry the server now has as it is locally is Unchanged, and nothing else is.
    void expectNothingLost()
    {
        // Collects the remote names of successful calls with the verb dropped. Names alone are
        // enough, since no name in the table is both sent and removed. Calls left over from an
        // earlier run would count as done, so they have to be cleared first.
        std::set<std::string> done;
        for (const auto& call : server.recorded())
            if (call.succeeded)
                done.insert(call.name.substr(call.name.find(' ') + 1));
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i) {
            const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(i)];
            // Both tables have the same entries in the same order, so an index finds an entry's
            // mark from before the run. Entries that were ignored or unchanged are not checked.
            const FileStatus before = initial.entries[static_cast<std::size_t>(i)].status;
            const bool sent = done.contains(RemotePath("www/", entry.fileName));
            if (before == FileStatus::Modified) {
                EXPECT_EQ(entry.status, sent ? FileStatus::Unchanged : FileStatus::Modified)
                    << entry.fileName;
            } else if (before == FileStatus::Remove) {
                EXPECT_EQ(entry.status, sent ? FileStatus::Removed : FileStatus::Remove) << entry.fileName;
            }
        }
    }

    TempDir dir;
    // Declared before the catalogue and the workspace, which are both built from it. Members are
    // constructed in this order and destroyed in reverse.
    EscapeScreen screen;
    LanguageCatalogue language{screen};
    Workspace ws{screen, screen, language};
    FileTable initial;
    SharedServer server;
    std::map<std::string, RemoteKind> alsoPresent; // on the server before the run
    std::set<std::string> missing;                 // not on the server, though the table has it
};

TEST_F(ParallelUpload, SeveralConnectionsLogAndLeaveWhatOneDoesAndKeepTheOrderRules)
{
    // One connection sets the standard: its log and its statuses are what the runs on 2, 4 and 8
    // connections have to reproduce exactly.
    const Lines oneLines = upload(1);
    const std::vector<FileStatus> oneStatuses = statuses();
    for (const int connections : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(connections) + " connections");
        server.calls.clear();
        server.logins = 0;
        // Holds back the first answer until all connections are in. Otherwise the first ones might
        // finish the work before the last has logged in, and the count of sessions would vary.
        server.firstAnswerAfterLogins = connections;
        EXPECT_EQ(upload(connections), oneLines);
        EXPECT_EQ(statuses(), oneStatuses);
        const auto calls = server.recorded();
        std::set<int> sessions;
        for (const auto& call : calls)
            sessions.insert(call.session);
        EXPECT_EQ(static_cast<int>(sessions.size()), connections) << "every connection carries files";
        EXPECT_EQ(server.logins, connections);
        // The latest end among the calls with this prefix, or -1 when there are none.
        const auto ended = [&](const std::string& prefix) {
            int last = -1;
            for (const auto& call : calls)
                if (call.name.starts_with(prefix))
                    last = std::max(last, call.ended);
            return last;
        };
        const auto endOf = [&](const std::string& name) {
            for (const auto& call : calls)
                if (call.name == name)
                    return call.ended;
            return -1;
        };
        // A call that was never made gives -1, which can't be greater than any end, so the checks
        // below also fail when the later call is missing.
        const auto started = [&](const std::string& name) {
            for (const auto& call : calls)
                if (call.name == name)
                    return call.started;
            return -1;
        };
        EXPECT_GT(started("rmdir www/old/sub"), ended("del www/old/sub/"));
        // The slash at the end matters: rmdir www/old/ matches the removal of www/old/sub but not
        // that of www/old itself.
        EXPECT_GT(started("rmdir www/old"), std::max(ended("del www/old/"), ended("rmdir www/old/")));
        // Taking the smaller start checks both at once: the first file in img and the folder
        // inside it must each wait until img exists.
        EXPECT_GT(std::min(started("put www/img/0.gif"), started("mkdir www/img/thumbs")),
                  endOf("mkdir www/img"));
        EXPECT_GT(started("put www/img/thumbs/0.gif"), endOf("mkdir www/img/thumbs"));
        // a.html is the first entry of the table, yet its put has to wait for the last removal to
        // end.
        EXPECT_GT(started("put www/a.html"), std::max(ended("del "), ended("rmdir ")))
            << "every removal before every creation";
    }
}

TEST_F(ParallelUpload, FailuresOnAnyConnectionKeepTheirEntriesAndStandRightAfterTheirLines)
{
    // A refusal costs only its entry; a dropped connection ends the run on every connection.
    const SessionFailure refused{SessionError::ServerReply, "550 Permission denied.\r\n"};
    const SessionFailure dropped{SessionError::ConnectionDropped, {}};
    // The last field tells whether the failure stops the whole run, as a dropped connection does,
    // or only costs its own entry.
    const struct {
        const char* failing;
        SessionFailure failure;
        bool endsThePass;
    } cases[] = {{"del www/old/2.txt", refused, false},
                 {"put www/img/3.gif", refused, false},
                 {"mkdir www/img", refused, false},
                 {"put www/img/3.gif", dropped, true},
                 {"del www/old/2.txt", dropped, true}};
    for (const auto& c : cases) {
        for (const int connections : {1, 4}) {
            SCOPED_TRACE(std::string(c.failing) + " on " + std::to_string(connections));
            server.calls.clear();
            server.logins = 0;
            // Replaces the failures of the previous case, so exactly one call is set to fail.
            server.failures = {{c.failing, c.failure}};
            const Lines lines = upload(connections);
            const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
                return line.starts_with("ERROR: ");
            });
            // Stops the test here when there is no error line, since the iterator is used below.
            ASSERT_NE(error, lines.end());
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.starts_with("ERROR: "); }),
                      1);
            // Turns the call into the form used in the table and the log: put www/img/3.gif
            // becomes img\3.gif.
            std::string failingName = std::string(c.failing).substr(std::string(c.failing).find("www/") + 4);
            std::replace(failingName.begin(), failingName.end(), '/', '\\');
            // The error has to stand directly below its own entry's line, even when other
            // connections finished calls in between.
            EXPECT_NE(error[-1].find(failingName), std::string::npos) << error[-1];
            EXPECT_EQ(lines.back(), "disconnect");
            expectNothingLost();
            // z7.html is the last entry of the table, so its line shows that the run got to the
            // end.
            const bool transfersRan = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line == "put   z7.html (10.0 B)";
            });
            // What follows is only for a drop on four connections. There the line for z7.html is
            // not checked either way, because it depends on how far the others had got.
            if (!c.endsThePass || connections == 1) {
                EXPECT_EQ(transfersRan, !c.endsThePass);
                continue;
            }
            // The others finish what they had in hand when the drop came, and begin nothing more.
            const std::vector<SharedServer::Call> calls = server.recorded();
            const auto failed = std::find_if(calls.begin(), calls.end(),
                                             [&](const auto& call) { return call.name == c.failing; });
            ASSERT_NE(failed, calls.end());
            std::map<int, int> startedAfterTheDrop;
            for (const auto& call : calls)
                if (call.started > failed->ended) {
                    EXPECT_LE(++startedAfterTheDrop[call.session], 1) << call.name;
                }
        }
    }
}

TEST_F(ParallelUpload, RefusalsAreJudgedByWhatTheServerHoldsAsOnOneConnection)
{
    const SessionFailure refused{SessionError::ServerReply, "550 Refused.\r\n"};
    // A folder there already, a file gone already, a file in the place of a folder.
    server.failures = {
        {"mkdir www/img", refused}, {"del www/gone.txt", refused}, {"mkdir www/img/thumbs", refused}};
    alsoPresent = {{"www/img", RemoteKind::Folder}, {"www/img/thumbs", RemoteKind::File}};
    missing = {"www/gone.txt"};
    const Lines oneLines = upload(1);
    const std::vector<FileStatus> oneStatuses = statuses();
    EXPECT_EQ(
        std::ranges::count_if(oneLines, [](const std::string& line) { return line.starts_with("ERROR: "); }),
        1)
        << "only the folder a file stood in: its MKD is refused again after the file is deleted";
    EXPECT_EQ(oneStatuses[1], FileStatus::Removed);
    EXPECT_EQ(oneStatuses[3], FileStatus::Unchanged);
    for (const int connections : {2, 4}) {
        SCOPED_TRACE(std::to_string(connections) + " connections");
        // Each run meets the same server, because upload() rebuilds the model from the table and
        // the two sets. The calls pile up over the runs, which does no harm as only the log and
        // the statuses are compared.
        EXPECT_EQ(upload(connections), oneLines);
        EXPECT_EQ(statuses(), oneStatuses);
    }
}

TEST_F(ParallelUpload, ServerRefusingMoreConnectionsLeavesTheRunOnThoseItGot)
{
    // The third and fourth logins get the 421, while the two before them carry on.
    server.maxLogins = 2;
    const Lines lines = upload(4);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("connections: "); }),
              1);
    // The notice comes once, as the second line, and names the connections obtained, those asked
    // for and the reason.
    EXPECT_EQ(lines[1],
              "connections: 2 of 4, the server refused more: " +
                  SessionFailureText({SessionError::ServerReply, "421 Too many users, try later.\r\n"}));
    std::set<int> sessions;
    for (const auto& call : server.recorded())
        sessions.insert(call.session);
    EXPECT_EQ(sessions.size(), 2u);
    expectNothingLost();
    // No entry may still be Modified or Remove, so the two connections did the work of all four.
    for (const FileStatus status : statuses())
        EXPECT_TRUE(status == FileStatus::Unchanged || status == FileStatus::Removed ||
                    status == FileStatus::Ignore);
}

TEST_F(ParallelUpload, FailedLoginEndsTheRunAsOnOneConnection)
{
    server.failures = {{"connect", SessionFailure{SessionError::ServerReply, "530 Login incorrect.\r\n"}}};
    const Lines oneLines = upload(1);
    // Equal logs also mean that no line about fewer connections appears when the very first login
    // fails.
    EXPECT_EQ(upload(4), oneLines);
    EXPECT_EQ(oneLines.size(), 3u);
    std::vector<FileStatus> before;
    for (std::int32_t i = 0; i <= initial.lastIndex; ++i)
        before.push_back(initial.entries[static_cast<std::size_t>(i)].status);
    EXPECT_EQ(statuses(), before);
    // Logins are not recorded as calls, so an empty list shows that no file operation was begun.
    EXPECT_TRUE(server.recorded().empty());
}

TEST_F(ParallelUpload, EscapeStopsEveryConnectionAndLosesNothing)
{
    // This put waits inside the session until the run is cancelled, which gives the screen a
    // definite moment to press Escape.
    server.heldPut = "www/img/2.gif";
    const auto [outcome, lines] = uploadWithOutcome(4);
    EXPECT_TRUE(ws.cancelRequested);
    EXPECT_EQ(outcome.end, RunEnd::Cancelled) << "the user stopped it, whatever failed on the way";
    EXPECT_EQ(lines.back(), "disconnect");
    // A connection may still reach the one operation it had in hand when Escape came, and no more.
    ASSERT_GE(server.clockAtEscape, 0);
    std::map<int, int> startedAfterEscape;
    // Not a strict comparison, because the number noted at Escape had not yet been given to a
    // call.
    for (const auto& call : server.recorded())
        if (call.started >= server.clockAtEscape) {
            EXPECT_LE(++startedAfterEscape[call.session], 1) << call.name << ": nothing starts after Escape";
        }
    expectNothingLost();
    // Index 6 is img\2.gif, the held put. It was cut off, so it keeps its mark and is sent again
    // next time.
    EXPECT_EQ(ws.table.entries[6].status, FileStatus::Modified) << ws.table.entries[6].fileName;
}

TEST_F(ParallelUpload, FurtherConnectionsOpenOnlyForWorkAndTheOutcomeCountsWhatWasDone)
{
    // The logins follow the smaller of marks and connections, but never fall below one: 2 marks on
    // 8 connections open 2, and no marks at all still open 1.
    const struct {
        int marked; // the first entries of the table that keep their marks; the others are Unchanged
        int connections;
        int logins;
    } cases[] = {{0, 4, 1}, {1, 4, 1}, {2, 8, 2}, {4, 4, 4}};
    // Kept aside because the loop overwrites the table that every run starts from.
    const FileTable full = initial;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.marked) + " marked on " + std::to_string(c.connections));
        initial = full;
        for (std::int32_t i = c.marked; i <= initial.lastIndex; ++i)
            initial.entries[static_cast<std::size_t>(i)].status = FileStatus::Unchanged;
        server.calls.clear();
        server.logins = 0;
        const auto [outcome, lines] = uploadWithOutcome(c.connections);
        EXPECT_EQ(server.logins, c.logins);
        EXPECT_EQ(outcome.end, RunEnd::Completed);
        // Each marked entry gives one line, the ignored one included, and two more belong to the
        // connection: 4 marks give 6 lines.
        EXPECT_EQ(static_cast<int>(lines.size()), 2 + c.marked) << testing::PrintToString(lines);
    }
    initial = full;
    server.failures = {{"put www/img/3.gif", SessionFailure{SessionError::ServerReply, "550 No.\r\n"}}};
    const auto [refused, refusedLines] = uploadWithOutcome(4);
    EXPECT_EQ(refused.end, RunEnd::Completed) << "a refusal costs only its entry";
    // a.html, six files in img, one in thumbs and eight z files, less the refused one: 15 files,
    // hence 150 bytes.
    EXPECT_EQ(refused.filesSent, 1 + 6 + 1 + 8 - 1);
    EXPECT_EQ(refused.foldersCreated, 2);
    // These are gone.txt, old, its five files, old\sub and the file in it.
    EXPECT_EQ(refused.removed, 9) << "the ignored entry is tried, not counted";
    EXPECT_EQ(refused.bytesSent, 10 * refused.filesSent);
    // Stops the test unless there is exactly one failure, as the next lines read the first
    // element.
    ASSERT_EQ(refused.failed(), 1);
    EXPECT_EQ(refused.failures[0].index, 7);
    EXPECT_EQ(refused.failures[0].failure->reply, "550 No.\r\n");
    server.failures = {{"put www/img/3.gif", SessionFailure{SessionError::ConnectionDropped, {}}}};
    // The same put now loses its connection instead of being refused, and that alone turns the
    // outcome from Completed to Failed.
    EXPECT_EQ(uploadWithOutcome(4).first.end, RunEnd::Failed);
}

} // namespace
} // namespace qvn::test
