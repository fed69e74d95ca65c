// The upload run after faults, over a session whose server holds what the case says: the run
// follows what is on the server, and a fault of one entry costs only that entry.
#include "fake_ftp_session.h"
#include "publish/upload_command.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;
using Statuses = std::vector<FileStatus>;
constexpr auto M = FileStatus::Modified;
constexpr auto U = FileStatus::Unchanged;
constexpr auto X = FileStatus::Remove;
constexpr auto R = FileStatus::Removed;

FileEntry Entry(const std::string& name, FileStatus status, bool folder = false, std::int32_t size = 10)
{
    FileEntry entry;
    entry.status = status;
    entry.fileName = name;
    entry.folder = folder;
    entry.size = folder ? -1 : size;
    entry.crc32 = folder ? -1 : 0x1234ABCD;
    return entry;
}

SessionFailure Reply(const std::string& line)
{
    return {SessionError::ServerReply, line + "\r\n"};
}

struct SiteRun {
    SiteRun()
    {
        ws.settings.server = "ftp.example.org";
        ws.settings.user = "site";
        ws.settings.password = "secret";
        ws.settings.localFolder = "/site";
        ws.settings.remoteFolder = "www/";
        ws.settings.logPath = dir.file("site.log");
    }
    // The log from "connect" to "disconnect".
    Lines lines() const
    {
        Lines result;
        for (const auto& line : tw.screen.logLines)
            if (!line.starts_with("upload start ") && !line.starts_with("upload ende  "))
                result.push_back(line);
        return result;
    }
    Statuses statuses() const
    {
        Statuses result;
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            result.push_back(ws.table.entries[static_cast<std::size_t>(i)].status);
        return result;
    }

    TempDir dir;
    TestWorkspace tw;
    Workspace& ws = tw.ws;
    FakeFtpSession session;
};

struct FaultCase {
    const char* name;
    std::vector<FileEntry> entries;
    std::function<void(FakeFtpSession&, ProjectSettings&)> arrange;
    Lines log;         // between "connect" and "disconnect"
    Statuses statuses; // afterwards
};

TEST(UploadFaults, EachCaseFollowsTheServersStateOrCostsOnlyItsEntry)
{
    const std::string kGone = "ERROR: The requested item could not be located. [wininet 12028]";
    const std::string kUnreadable = "ERROR: An internal error has occurred. [wininet 12004]";
    const std::string kDropped = "ERROR: The connection with the server has been terminated. [wininet 12030]";
    const std::vector<FaultCase> cases = {
        {"file already gone from the server",
         {Entry("old.txt", X)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.failures["del www/old.txt"] = Reply("550 No such file.");
         },
         {"del   old.txt"},
         {R}},
        {"folder already gone from the server",
         {Entry("old", X, true)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.failures["rmdir www/old"] = Reply("550 No such folder.");
         },
         {"rmdir old"},
         {R}},
        {"file to remove where the server has a folder: no such file is left",
         {Entry("x", X)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.remote["www/x"] = RemoteKind::Folder;
             s.failures["del www/x"] = Reply("550 Is a directory.");
         },
         {"del   x"},
         {R}},
        {"folder that still holds a file the table does not remove stays",
         {Entry("old", X, true)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.remote["www/old"] = RemoteKind::Folder;
             s.remote["www/old/theirs.txt"] = RemoteKind::File;
             s.failures["rmdir www/old"] = Reply("550 Directory not empty.");
         },
         {"rmdir old", "ERROR: 550 Directory not empty. [wininet 12003]"},
         {X}},
        {"folder that already exists on the server",
         {Entry("css", M, true), Entry("css\\site.css", M)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.remote["www/css"] = RemoteKind::Folder;
             s.failures["mkdir www/css"] = Reply("550 File exists.");
         },
         {"mkdir css", "put   css\\site.css (10.0 B)"},
         {U, U}},
        {"a file where the folder goes",
         {Entry("css", M, true)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.remote["www/css"] = RemoteKind::File;
             s.failuresOnce["mkdir www/css"] = Reply("550 File exists.");
         },
         {"mkdir css"},
         {U}},
        {"a folder where the file goes",
         {Entry("a.txt", M)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.remote["www/a.txt"] = RemoteKind::Folder;
             s.failuresOnce["put /site/a.txt > www/a.txt"] = Reply("550 Is a directory.");
         },
         {"put   a.txt (10.0 B)"},
         {U}},
        {"local file gone since Update",
         {Entry("a.txt", M), Entry("b.txt", M)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.failures["put /site/a.txt > www/a.txt"] = {SessionError::ItemNotFound, std::nullopt};
         },
         {"put   a.txt (10.0 B)", kGone, "put   b.txt (10.0 B)"},
         {M, U}},
        {"local file unreadable",
         {Entry("a.txt", M), Entry("b.txt", M)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.failures["put /site/a.txt > www/a.txt"] = {SessionError::Internal, std::nullopt};
         },
         {"put   a.txt (10.0 B)", kUnreadable, "put   b.txt (10.0 B)"},
         {M, U}},
        {"one name the server refuses for good",
         {Entry("a.txt", M), Entry("b.txt", M)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.failures["put /site/a.txt > www/a.txt"] = Reply("500 Command too long");
         },
         {"put   a.txt (10.0 B)", "ERROR: 500 Command too long [wininet 12003]", "put   b.txt (10.0 B)"},
         {M, U}},
        {"a dropped connection ends the run",
         {Entry("old.txt", X), Entry("a.txt", M), Entry("b.txt", M)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.failures["del www/old.txt"] = {SessionError::ConnectionDropped, std::nullopt};
         },
         {"del   old.txt", kDropped},
         {X, M, M}},
        {"a 421 ends the run",
         {Entry("a.txt", M), Entry("b.txt", M)},
         [](FakeFtpSession& s, ProjectSettings&) {
             s.failures["put /site/a.txt > www/a.txt"] = Reply("421 Timeout.");
         },
         {"put   a.txt (10.0 B)", "ERROR: 421 Timeout. [wininet 12003]"},
         {M, M}},
        {"the server holds fewer bytes than were sent",
         {Entry("a.txt", M), Entry("b.txt", M)},
         [](FakeFtpSession& s, ProjectSettings& settings) {
             settings.verify = ProjectSettings::Verification::Size;
             s.sizes["www/a.txt"] = 7;
             s.sizes["www/b.txt"] = 10;
         },
         {"put   a.txt (10.0 B)",
          "ERROR: a.txt arrived incomplete: the server holds 7 of its 10 bytes; it is sent again in the next "
          "run",
          "put   b.txt (10.0 B)"},
         {M, U}},
        {"the server's checksum differs",
         {Entry("a.txt", M), Entry("b.txt", M)},
         [](FakeFtpSession& s, ProjectSettings& settings) {
             settings.verify = ProjectSettings::Verification::Checksum;
             s.hasChecksum = true;
             s.checksums["www/a.txt"] = 0x1234ABCE;
             s.checksums["www/b.txt"] = 0x1234ABCD;
         },
         {"put   a.txt (10.0 B)",
          "ERROR: a.txt arrived damaged: the server's CRC-32 differs from the local file's; it is sent again "
          "in "
          "the next run",
          "put   b.txt (10.0 B)"},
         {M, U}},
        {"checksum asked of a server without one compares sizes",
         {Entry("a.txt", M)},
         [](FakeFtpSession& s, ProjectSettings& settings) {
             settings.verify = ProjectSettings::Verification::Checksum;
             s.sizes["www/a.txt"] = 10;
         },
         {"put   a.txt (10.0 B)"},
         {U}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SiteRun run;
        for (const FileEntry& entry : c.entries)
            AddEntry(run.ws.table, entry);
        c.arrange(run.session, run.ws.settings);
        RunUploadCommand(run.ws, run.session);
        Lines expected = {"connect ftp.example.org"};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        expected.push_back("disconnect");
        EXPECT_EQ(run.lines(), expected);
        EXPECT_EQ(run.statuses(), c.statuses);
    }
}

TEST(UploadFaults, RemovalOfTheFolderAndTheFileItHeldThatNeverReachedTheServer)
{
    SiteRun run;
    AddEntry(run.ws.table, Entry("new", X, true));
    AddEntry(run.ws.table, Entry("new\\page.html", X));
    run.session.failures["del www/new/page.html"] = Reply("550 No such file.");
    run.session.failures["rmdir www/new"] = Reply("550 No such folder.");
    EXPECT_EQ(RunUploadCommand(run.ws, run.session).failed(), 0);
    EXPECT_EQ(run.statuses(), (Statuses{R, R}));
}

TEST(UploadFaults, ServerStateThatCannotBeSeenLeavesTheRefusalAsTheReason)
{
    SiteRun run;
    AddEntry(run.ws.table, Entry("old.txt", X));
    AddEntry(run.ws.table, Entry("a.txt", M));
    run.session.failures["del www/old.txt"] = Reply("550 Permission denied.");
    run.session.failures["kind www/old.txt"] = Reply("502 Command not implemented.");
    RunUploadCommand(run.ws, run.session);
    EXPECT_EQ(run.lines(),
              (Lines{"connect ftp.example.org", "del   old.txt",
                     "ERROR: 550 Permission denied. [wininet 12003]", "put   a.txt (10.0 B)", "disconnect"}));
    EXPECT_EQ(run.statuses(), (Statuses{X, U}));
}

class TemporaryNames : public testing::Test {
  protected:
    TemporaryNames() { run.ws.settings.temporaryNames = true; }

    Lines callsAfterConnect() const
    {
        const Lines& calls = run.session.calls;
        return Lines(calls.begin() + 2, calls.end() - 1);
    }

    SiteRun run;
};

TEST_F(TemporaryNames, PutGoesToAHiddenNameBesideTheTargetAndIsRenamedOverIt)
{
    AddEntry(run.ws.table, Entry("img", M, true));
    AddEntry(run.ws.table, Entry("img\\logo.gif", M));
    run.ws.settings.verify = ProjectSettings::Verification::Size;
    run.session.sizes["www/img/.logo.gif.qvn-part"] = 10;
    RunUploadCommand(run.ws, run.session);
    EXPECT_EQ(
        callsAfterConnect(),
        (Lines{"mkdir www/img", "put /site/img\\logo.gif > www/img/.logo.gif.qvn-part",
               "size www/img/.logo.gif.qvn-part", "rename www/img/.logo.gif.qvn-part > www/img/logo.gif"}));
    EXPECT_EQ(run.lines(),
              (Lines{"connect ftp.example.org", "mkdir img", "put   img\\logo.gif (10.0 B)", "disconnect"}))
        << "the log reads as without temporary names";
    EXPECT_EQ(run.statuses(), (Statuses{U, U}));
}

TEST_F(TemporaryNames, FailedEscapedOrShortPutsLeaveTheLiveFileAndNoTemporary)
{
    struct Case {
        const char* name;
        std::function<void(SiteRun&)> arrange;
    };
    for (const Case& c : {Case{"connection dropped",
                               [](SiteRun& r) {
                                   r.session.failures["put /site/a.txt > www/.a.txt.qvn-part"] = {
                                       SessionError::ConnectionDropped, std::nullopt};
                               }},
                          Case{"Escape during the transfer",
                               [](SiteRun& r) {
                                   r.session.progressSteps = {{0, 10}, {5, 10}};
                                   r.session.onProgress = [&r](std::int64_t sent) {
                                       if (sent == 5)
                                           r.ws.cancelRequested = true;
                                   };
                               }},
                          Case{"fewer bytes arrived", [](SiteRun& r) {
                                   r.ws.settings.verify = ProjectSettings::Verification::Size;
                                   r.session.sizes["www/.a.txt.qvn-part"] = 4;
                               }}}) {
        SCOPED_TRACE(c.name);
        SiteRun r;
        r.ws.settings.temporaryNames = true;
        AddEntry(r.ws.table, Entry("a.txt", M));
        r.session.remote["www/a.txt"] = RemoteKind::File;
        c.arrange(r);
        RunUploadCommand(r.ws, r.session);
        EXPECT_EQ(r.session.remote, (std::map<std::string, RemoteKind>{{"www/a.txt", RemoteKind::File}}));
        EXPECT_EQ(std::count(r.session.calls.begin(), r.session.calls.end(),
                             "rename www/.a.txt.qvn-part > www/a.txt"),
                  0);
        EXPECT_EQ(r.statuses(), (Statuses{M}));
    }
}

TEST_F(TemporaryNames, ServerThatWillNotRenameOverAFileGetsItDeletedFirstAndTheLogSaysSoOnce)
{
    AddEntry(run.ws.table, Entry("a.txt", M));
    AddEntry(run.ws.table, Entry("b.txt", M));
    AddEntry(run.ws.table, Entry("new.txt", M));
    run.session.remote["www/a.txt"] = RemoteKind::File;
    run.session.remote["www/b.txt"] = RemoteKind::File;
    run.session.refuseRenameOntoExisting = true;
    const UploadOutcome outcome = RunUploadCommand(run.ws, run.session);
    const Lines lines = run.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("note: "); }),
              1);
    EXPECT_EQ(lines[2].substr(0, 6), "note: ");
    EXPECT_EQ(run.statuses(), (Statuses{U, U, U}));
    EXPECT_EQ(outcome.failed(), 0);
    const Lines& calls = run.session.calls;
    const auto b = std::find(calls.begin(), calls.end(), "put /site/b.txt > www/.b.txt.qvn-part");
    ASSERT_NE(b, calls.end());
    EXPECT_EQ(*(b + 1), "del www/b.txt") << "known from a.txt: the old file goes just before the rename";
    EXPECT_EQ(*(b + 2), "rename www/.b.txt.qvn-part > www/b.txt");
    EXPECT_EQ(run.session.remote.size(), 3u);
}

TEST_F(TemporaryNames, RemovalAlsoRemovesATemporaryAKilledRunLeft)
{
    AddEntry(run.ws.table, Entry("old.txt", X));
    run.session.remote["www/.old.txt.qvn-part"] = RemoteKind::File;
    RunUploadCommand(run.ws, run.session);
    EXPECT_TRUE(run.session.remote.empty());
    EXPECT_EQ(run.lines(), (Lines{"connect ftp.example.org", "del   old.txt", "disconnect"}));
}

// A refused temporary name costs the file nothing: the next form is tried, and the first that the
// server takes is where the run begins from then on, said once. A refusal that is about the file
// (no room) is its failure whatever the name.
TEST(RefusedTemporaryNames, NextFormForThisFileAndTheRestOfTheRun)
{
    struct Case {
        const char* name;
        Lines refusedTargets; // of puts, each answered 553
        const char* quota;    // a put answered 552, or nullptr
        Lines puts;           // the puts of a.txt and b.txt, in order
        std::size_t notes;
        Statuses statuses;
    };
    for (const Case& c :
         {Case{"dot files barred",
               {"www/.a.txt.qvn-part", "www/.b.txt.qvn-part"},
               nullptr,
               {"www/.a.txt.qvn-part", "www/a.txt.qvn-part", "www/b.txt.qvn-part"},
               1,
               {U, U}},
          Case{"temporary endings barred",
               {"www/.a.txt.qvn-part", "www/a.txt.qvn-part", "www/.b.txt.qvn-part", "www/b.txt.qvn-part"},
               nullptr,
               {"www/.a.txt.qvn-part", "www/a.txt.qvn-part", "www/a.txt", "www/b.txt"},
               1,
               {U, U}},
          Case{"every name refused",
               {"www/.a.txt.qvn-part", "www/a.txt.qvn-part", "www/a.txt"},
               nullptr,
               {"www/.a.txt.qvn-part", "www/a.txt.qvn-part", "www/a.txt", "www/.b.txt.qvn-part"},
               0,
               {M, U}},
          Case{"no room",
               {},
               "www/.a.txt.qvn-part",
               {"www/.a.txt.qvn-part", "www/.b.txt.qvn-part"},
               0,
               {M, U}}}) {
        SCOPED_TRACE(c.name);
        SiteRun run;
        run.ws.settings.temporaryNames = true;
        AddEntry(run.ws.table, Entry("a.txt", M));
        AddEntry(run.ws.table, Entry("b.txt", M));
        const auto put = [](const std::string& target) {
            return "put /site/" + std::string(target.find("b.txt") != std::string::npos ? "b.txt" : "a.txt") +
                   " > " + target;
        };
        for (const std::string& target : c.refusedTargets)
            run.session.failures[put(target)] = Reply("553 Prohibited file name: " + target);
        if (c.quota)
            run.session.failures[put(c.quota)] = Reply("552 Quota exceeded: [a.txt] won't be saved");
        RunUploadCommand(run.ws, run.session);
        Lines puts;
        for (const std::string& call : run.session.calls)
            if (call.starts_with("put "))
                puts.push_back(call.substr(call.find(" > ") + 3));
        EXPECT_EQ(puts, c.puts);
        const Lines lines = run.lines();
        EXPECT_EQ(
            static_cast<std::size_t>(std::count_if(
                lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("note: "); })),
            c.notes)
            << testing::PrintToString(lines);
        EXPECT_EQ(run.statuses(), c.statuses);
        EXPECT_EQ(run.session.remote.size(),
                  static_cast<std::size_t>(std::count(c.statuses.begin(), c.statuses.end(), U)))
            << "no temporary left";
    }
}

// A server that refuses every rename would lose the live file to each run that deletes it to make
// room: the file goes up under its own name instead, and so do the run's next files.
TEST_F(TemporaryNames, ServerThatRefusesRenamesGetsTheFilesUnderTheirOwnNames)
{
    AddEntry(run.ws.table, Entry("a.txt", M));
    AddEntry(run.ws.table, Entry("b.txt", M));
    run.session.remote["www/a.txt"] = RemoteKind::File;
    run.session.failures["rename www/.a.txt.qvn-part > www/a.txt"] = Reply("550 Rename not permitted");
    const UploadOutcome outcome = RunUploadCommand(run.ws, run.session);
    EXPECT_EQ(
        callsAfterConnect(),
        (Lines{"put /site/a.txt > www/.a.txt.qvn-part", "rename www/.a.txt.qvn-part > www/a.txt",
               "kind www/a.txt", "del www/a.txt", "rename www/.a.txt.qvn-part > www/a.txt",
               "del www/.a.txt.qvn-part", "put /site/a.txt > www/a.txt", "put /site/b.txt > www/b.txt"}));
    const Lines lines = run.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("note: "); }),
              1)
        << testing::PrintToString(lines);
    EXPECT_EQ(outcome.failed(), 0);
    EXPECT_EQ(run.session.remote, (std::map<std::string, RemoteKind>{{"www/a.txt", RemoteKind::File},
                                                                     {"www/b.txt", RemoteKind::File}}));
}

// The part of a large file an earlier run left may begin with an older version, which only the
// server's CRC-32 can rule out: a server that offers one and then refuses it gets the file whole.
TEST_F(TemporaryNames, ResumedPartThatTheServerWillNotChecksumIsSentWhole)
{
    constexpr std::int32_t kSize = 2 << 20;
    AddEntry(run.ws.table, Entry("big.bin", M, false, kSize));
    run.session.hasChecksum = true;
    run.session.resumable = true;
    run.session.remote["www/.big.bin.qvn-part"] = RemoteKind::File;
    run.session.sizes["www/.big.bin.qvn-part"] = kSize / 2;
    run.session.failures["crc www/.big.bin.qvn-part"] = Reply("550 Operation not permitted");
    run.session.onCall = [&](const std::string& call) {
        if (call.starts_with("put ") || call.starts_with("resume "))
            run.session.sizes["www/.big.bin.qvn-part"] = kSize;
    };
    RunUploadCommand(run.ws, run.session);
    EXPECT_EQ(
        callsAfterConnect(),
        (Lines{"size www/.big.bin.qvn-part", "resume /site/big.bin > www/.big.bin.qvn-part from 1048576",
               "crc www/.big.bin.qvn-part", "size www/.big.bin.qvn-part",
               "put /site/big.bin > www/.big.bin.qvn-part", "rename www/.big.bin.qvn-part > www/big.bin"}))
        << "verification off: the whole put is not checked again";
    const Lines lines = run.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("note: "); }),
              1)
        << testing::PrintToString(lines);
    EXPECT_EQ(run.statuses(), (Statuses{U}));
}

// The server's session of a cut put may go on writing after the size the resume went on from,
// and the append then lands behind its bytes: a resumed part is held to its size even where the
// project checks nothing, and one that came out longer is not put in place.
TEST_F(TemporaryNames, PartResumedInTheSameRunIsHeldToItsSizeWithoutVerification)
{
    constexpr std::int32_t kSize = 2 << 20;
    AddEntry(run.ws.table, Entry("big.bin", M, false, kSize));
    run.ws.settings.retries = 1;
    run.session.resumable = true;
    const std::string part = "www/.big.bin.qvn-part";
    run.session.failuresOnce["put /site/big.bin > " + part] = {SessionError::ConnectionDropped, std::nullopt};
    run.session.onCall = [&](const std::string& call) {
        if (call.starts_with("put "))
            run.session.sizes[part] = kSize / 2;
        else if (call.starts_with("resume "))
            run.session.sizes[part] = kSize + 4096; // the old session's last bytes, then the rest
    };
    const UploadOutcome outcome = RunUploadCommand(run.ws, run.session);
    const Lines& calls = run.session.calls;
    const auto resume = std::find_if(calls.begin(), calls.end(),
                                     [](const std::string& call) { return call.starts_with("resume "); });
    ASSERT_NE(resume, calls.end()) << testing::PrintToString(calls);
    ASSERT_NE(resume + 1, calls.end());
    EXPECT_EQ(*(resume + 1), "size " + part);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rename " + part + " > www/big.bin"), 0);
    EXPECT_FALSE(run.session.remote.contains("www/big.bin"));
    ASSERT_EQ(outcome.failed(), 1);
    EXPECT_EQ(outcome.failures[0].text,
              "big.bin arrived damaged: the server holds 2101248 bytes for its 2097152; it is sent again in "
              "the next run");
    EXPECT_EQ(run.statuses(), (Statuses{M}));
}

TEST_F(TemporaryNames, SiteFileThatHasATemporarysNameIsNeverOverwritten)
{
    AddEntry(run.ws.table, Entry(".a.txt.qvn-part", U));
    AddEntry(run.ws.table, Entry("a.txt", M));
    RunUploadCommand(run.ws, run.session);
    EXPECT_EQ(callsAfterConnect(), (Lines{"put /site/a.txt > www/a.txt"}));
}

// Sizes checked from one listing of each folder once its files are sent (the transport where a
// size costs about what a put costs): the run tells what it tells when it asks each file's size,
// and no entry is done before its check.
void ArrangeSizedSite(SiteRun& run, bool byListing)
{
    run.ws.settings.verify = ProjectSettings::Verification::Size;
    run.session.sizesByListing = byListing;
    for (const FileEntry& entry : {Entry("img", M, true), Entry("img\\a.gif", M), Entry("img\\b.gif", M),
                                   Entry("c.txt", M), Entry("d.txt", M), Entry("old.txt", X)})
        AddEntry(run.ws.table, entry);
    run.session.remote["www/old.txt"] = RemoteKind::File;
    run.session.sizes = {{"www/img/a.gif", 7}, {"www/img/b.gif", 10}, {"www/c.txt", 12}, {"www/d.txt", 10}};
}

std::size_t CallsStartingWith(const SiteRun& run, const std::string& start)
{
    const Lines& calls = run.session.calls;
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(start); }));
}

TEST(UploadFaults, SizesFromListingsTellShortAndLongFilesAsSizesAskedOneByOne)
{
    SiteRun asked;
    SiteRun listed;
    ArrangeSizedSite(asked, false);
    ArrangeSizedSite(listed, true);
    RunUploadCommand(asked.ws, asked.session);
    RunUploadCommand(listed.ws, listed.session);
    EXPECT_EQ(listed.lines(), asked.lines());
    EXPECT_EQ(listed.statuses(), (Statuses{U, M, U, M, U, R}));
    EXPECT_EQ(listed.statuses(), asked.statuses());
    EXPECT_EQ(CallsStartingWith(listed, "size "), 0u);
    EXPECT_EQ(CallsStartingWith(listed, "list www/img"), 1u);
    EXPECT_EQ(CallsStartingWith(listed, "list www"), 2u) << "www/img and www, once each";
    const Lines& calls = listed.session.calls;
    const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call); };
    EXPECT_LT(at("put /site/img\\b.gif > www/img/b.gif"), at("list www/img")) << "after its folder's files";
}

// A run cut before a folder's listing leaves its files marked, so the next run sends them again
// and converges.
TEST(UploadFaults, FilesNotYetCheckedWhenTheConnectionIsLostAreSentAgain)
{
    SiteRun run;
    ArrangeSizedSite(run, true);
    run.session.failuresOnce["put /site/d.txt > www/d.txt"] = {SessionError::ConnectionDropped, std::nullopt};
    RunUploadCommand(run.ws, run.session);
    EXPECT_EQ(run.statuses(), (Statuses{U, M, U, M, M, R}));
    const Lines log = run.lines();
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "ERROR: c.txt was sent, but no connection was left to check its size; it is sent again "
                  "in the next run"),
        log.end());

    run.session.sizes["www/img/a.gif"] = 10;
    run.session.sizes["www/c.txt"] = 10;
    run.session.calls.clear();
    EXPECT_EQ(RunUploadCommand(run.ws, run.session).failed(), 0);
    EXPECT_EQ(run.statuses(), (Statuses{U, U, U, U, U, R}));
    EXPECT_EQ(CallsStartingWith(run, "put "), 3u);
}

// A host that drops one file's transfer every time, as a quota told only on a channel the drop
// closes: once that file has broken a new connection at each of its tries, it costs only itself
// and the rest goes up. A second such file in a row is the line, not the file: the run ends after
// its reconnects, as without this.
TEST(UploadFaults, AFileThatBreaksEveryConnectionCostsOnlyItselfOnceInARow)
{
    const SessionFailure dropped{SessionError::ConnectionDropped, std::nullopt};
    const std::string kDropped = "The connection with the server has been terminated. [wininet 12030]";
    const struct {
        const char* name;
        std::vector<std::string> breaking;
        Lines log;
        Statuses statuses;
        RunEnd end;
    } cases[] = {
        {"one file",
         {"big.bin"},
         {"put   a.txt (10.0 B)", "put   big.bin (10.0 B)", "reconnect 1 of 1 after: " + kDropped,
          "ERROR: " + kDropped, "reconnect 1 of 1 after: " + kDropped, "put   z.txt (10.0 B)"},
         {U, M, U},
         RunEnd::Completed},
        {"two files in a row",
         {"big.bin", "z.txt"},
         {"put   a.txt (10.0 B)", "put   big.bin (10.0 B)", "reconnect 1 of 1 after: " + kDropped,
          "ERROR: " + kDropped, "reconnect 1 of 1 after: " + kDropped, "put   z.txt (10.0 B)",
          "ERROR: " + kDropped, "ERROR: " + kDropped},
         {U, M, M},
         RunEnd::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SiteRun run;
        run.ws.settings.retries = 1;
        for (const char* name : {"a.txt", "big.bin", "z.txt"})
            AddEntry(run.ws.table, Entry(name, M));
        for (const std::string& name : c.breaking)
            run.session.failures["put /site/" + name + " > www/" + name] = dropped;
        const UploadOutcome outcome = RunUploadCommand(run.ws, run.session);
        Lines log = run.lines();
        std::erase_if(log, [](const std::string& line) {
            return line == "connect ftp.example.org" || line == "disconnect";
        });
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(run.statuses(), c.statuses);
        EXPECT_EQ(outcome.end, c.end);
    }
}

} // namespace
} // namespace qvn::test
