// The upload run over a scripted session: orders, statuses, log lines and status texts.
#include "fake_ftp_session.h"
#include "publish/upload_command.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;

FileEntry Folder(const std::string& name, FileStatus status)
{
    FileEntry entry;
    entry.status = status;
    entry.folder = true;
    entry.size = -1;
    entry.crc32 = -1;
    entry.fileName = name;
    return entry;
}

FileEntry File(const std::string& name, FileStatus status, std::int32_t size = 10)
{
    FileEntry entry;
    entry.status = status;
    entry.size = size;
    entry.fileName = name;
    return entry;
}

class UploadRun : public testing::Test {
  protected:
    UploadRun()
    {
        ws.settings.server = "ftp.example.org";
        ws.settings.user = "site";
        ws.settings.password = "secret";
        ws.settings.localFolder = "/home/me/site";
        ws.settings.remoteFolder = "www/";
        ws.settings.logPath = dir.file("site.log");
    }

    void add(std::initializer_list<FileEntry> entries)
    {
        for (const auto& entry : entries)
            AddEntry(ws.table, entry);
    }

    // The log without the time-stamped start and end lines.
    Lines runLines() const
    {
        Lines lines;
        for (const auto& line : tw.screen.logLines)
            if (line.rfind("upload start ", 0) != 0 && line.rfind("upload ende  ", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    std::vector<FileStatus> statuses() const
    {
        std::vector<FileStatus> result;
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            result.push_back(ws.table.entries[static_cast<std::size_t>(i)].status);
        return result;
    }

    std::string uploading() const { return ws.language.LanguageText(49); }

    TempDir dir;
    TestWorkspace tw;
    Workspace& ws = tw.ws;
    FakeFtpSession session;
};

TEST_F(UploadRun, NothingToDoStillConnectsLogsAndMarksTheProjectChanged)
{
    add({Folder("img", FileStatus::Unchanged), File("index.html", FileStatus::Unchanged)});
    bool inputDuringRun = true;
    session.onCall = [&](const std::string&) { inputDuringRun = tw.screen.inputEnabled(); };
    RunUploadCommand(ws, session);

    ASSERT_EQ(tw.screen.logLines.size(), 4u);
    EXPECT_TRUE(tw.screen.logLines[0].starts_with("upload start 2"));
    EXPECT_EQ(runLines(), (Lines{"connect ftp.example.org", "disconnect"}));
    EXPECT_TRUE(tw.screen.logLines[3].starts_with("upload ende  2"));
    EXPECT_TRUE(tw.screen.logLines[3].ends_with("  (0:00:00)"));
    EXPECT_EQ(session.calls, (Lines{"open", "connect ftp.example.org site", "close"}));
    EXPECT_FALSE(ws.projectClean);
    EXPECT_EQ(tw.screen.wantedViews, std::vector<ProjectView>{ProjectView::Log});
    EXPECT_EQ(tw.screen.lines, tw.screen.logLines) << "the list shows the log as it is written";
    EXPECT_FALSE(inputDuringRun);
    EXPECT_TRUE(tw.screen.inputEnabled());
    EXPECT_EQ(tw.screen.statusTexts.front(), uploading());
    EXPECT_EQ(tw.screen.statusTexts.back(), ws.language.LanguageText(47));
}

TEST_F(UploadRun, AnyEmptySettingRefusesSilently)
{
    for (std::string ProjectSettings::*setting : {&ProjectSettings::localFolder, &ProjectSettings::server,
                                                  &ProjectSettings::password, &ProjectSettings::user}) {
        TestWorkspace fresh;
        fresh.ws.settings = ws.settings;
        fresh.ws.settings.*setting = "";
        AddEntry(fresh.ws.table, File("a.txt", FileStatus::Modified));
        FakeFtpSession untouched;
        RunUploadCommand(fresh.ws, untouched);
        EXPECT_TRUE(untouched.calls.empty());
        EXPECT_TRUE(fresh.screen.logLines.empty());
        EXPECT_TRUE(fresh.screen.statusTexts.empty());
        EXPECT_TRUE(fresh.ws.projectClean);
        EXPECT_TRUE(fresh.screen.wantedViews.empty());
    }
}

TEST_F(UploadRun, RemovalsRunFromTheEndSoFilesGoBeforeTheirFolder)
{
    ws.settings.remoteFolder = "/www/";
    add({Folder("img", FileStatus::Remove), File("img\\logo.gif", FileStatus::Remove),
         Folder("img\\small", FileStatus::Remove), File("img\\small\\dot.gif", FileStatus::Remove),
         File("index.html", FileStatus::Unchanged)});
    RunUploadCommand(ws, session);
    EXPECT_EQ(session.calls,
              (Lines{"open", "connect ftp.example.org site", "del /www/img/small/dot.gif",
                     "rmdir /www/img/small", "del /www/img/logo.gif", "rmdir /www/img", "close"}));
    EXPECT_EQ(runLines(), (Lines{"connect ftp.example.org", "del   img\\small\\dot.gif", "rmdir img\\small",
                                 "del   img\\logo.gif", "rmdir img", "disconnect"}));
    EXPECT_EQ(statuses(),
              (std::vector<FileStatus>{FileStatus::Removed, FileStatus::Removed, FileStatus::Removed,
                                       FileStatus::Removed, FileStatus::Unchanged}));
}

TEST_F(UploadRun, IgnoredEntriesAreDeletedEachRunAndTheirFailuresAreNotReported)
{
    add({Folder("cache", FileStatus::Ignore), File("secret.cfg", FileStatus::Ignore)});
    session.failures["del www/secret.cfg"] = {SessionError::ServerReply, "550 No such file.\r\n"};
    session.failures["rmdir www/cache"] = {SessionError::ServerReply, "550 No such folder.\r\n"};
    for (int run = 0; run < 2; ++run) {
        tw.screen.logLines.clear();
        EXPECT_EQ(RunUploadCommand(ws, session).failed(), 0);
        EXPECT_EQ(runLines(),
                  (Lines{"connect ftp.example.org", "del   secret.cfg", "rmdir cache", "disconnect"}));
        EXPECT_EQ(statuses(), (std::vector<FileStatus>{FileStatus::Ignore, FileStatus::Ignore}));
    }
}

TEST_F(UploadRun, FailedRemovalIsLoggedAndEverythingElseStillHappens)
{
    add({File("a.txt", FileStatus::Remove), File("b.txt", FileStatus::Remove),
         Folder("new", FileStatus::Modified), File("new\\c.txt", FileStatus::Modified, 1536)});
    session.remote["www/b.txt"] = RemoteKind::File;
    session.failures["del www/b.txt"] = {SessionError::ServerReply,
                                         "550-Not allowed:\r\n550 b.txt is locked.\r\n"};
    RunUploadCommand(ws, session);
    EXPECT_EQ(runLines(),
              (Lines{"connect ftp.example.org", "del   b.txt", "ERROR: 550 b.txt is locked. [wininet 12003]",
                     "del   a.txt", "mkdir new", "put   new\\c.txt (1.5 KB)", "disconnect"}));
    EXPECT_EQ(statuses(), (std::vector<FileStatus>{FileStatus::Removed, FileStatus::Remove,
                                                   FileStatus::Unchanged, FileStatus::Unchanged}));
    EXPECT_EQ(session.calls[3], "kind www/b.txt") << "the server still holds it, so the failure stands";
    EXPECT_EQ(session.calls[6], "put /home/me/site/new\\c.txt > www/new/c.txt");
}

TEST_F(UploadRun, FailedCreationOrTransferEndsThePassAndKeepsTheRestModified)
{
    for (const std::string failing : {"mkdir www/b", "put /home/me/site/a.txt > www/a.txt"}) {
        SCOPED_TRACE(failing);
        TestWorkspace fresh;
        fresh.ws.settings = ws.settings;
        AddEntry(fresh.ws.table, File("a.txt", FileStatus::Modified));
        AddEntry(fresh.ws.table, Folder("b", FileStatus::Modified));
        AddEntry(fresh.ws.table, File("b\\c.txt", FileStatus::Modified));
        FakeFtpSession failingSession;
        failingSession.failures[failing] = {SessionError::ConnectionDropped, std::nullopt};
        RunUploadCommand(fresh.ws, failingSession);
        const bool putFailed = failing.starts_with("put");
        EXPECT_EQ(fresh.ws.table.entries[0].status, putFailed ? FileStatus::Modified : FileStatus::Unchanged);
        EXPECT_EQ(fresh.ws.table.entries[1].status, FileStatus::Modified);
        EXPECT_EQ(fresh.ws.table.entries[2].status, FileStatus::Modified);
        const auto& log = fresh.screen.logLines;
        EXPECT_EQ(log[log.size() - 3],
                  "ERROR: The connection with the server has been terminated. [wininet 12030]");
        EXPECT_EQ(log[log.size() - 2], "disconnect");
        EXPECT_EQ(failingSession.calls.back(), "close");
    }
}

TEST_F(UploadRun, LowerCasedNamesAreReadFromTheSpellingOnDisk)
{
    ws.settings.localFolder = dir.path();
    ws.settings.toLowerCase = true;
    dir.writeFile("Docs/Index.HTML", "<html>");
    dir.writeFile("plain.txt", "x");
    add({Folder("docs", FileStatus::Modified), File("docs\\index.html", FileStatus::Modified),
         File("plain.txt", FileStatus::Modified)});

    RunUploadCommand(ws, session);

    EXPECT_EQ(statuses(),
              (std::vector<FileStatus>{FileStatus::Unchanged, FileStatus::Unchanged, FileStatus::Unchanged}));
    const Lines puts = {"put " + dir.path() + "/Docs\\Index.HTML > www/docs/index.html",
                        "put " + dir.path() + "/plain.txt > www/plain.txt"};
    Lines seen;
    for (const auto& call : session.calls)
        if (call.starts_with("put "))
            seen.push_back(call);
    EXPECT_EQ(seen, puts);
}

TEST_F(UploadRun, SessionThatCannotOpenOrConnect)
{
    add({File("a.txt", FileStatus::Modified)});
    session.failures["open"] = {SessionError::OutOfHandles, std::nullopt};
    RunUploadCommand(ws, session);
    EXPECT_EQ(runLines(), (Lines{"connect ftp.example.org",
                                 "ERROR: No more handles could be generated at this time. [wininet 12001]"}));
    EXPECT_EQ(session.calls, (Lines{"open"}));

    FakeFtpSession refusing;
    refusing.failures["connect ftp.example.org site"] = {SessionError::ServerReply,
                                                         "530 Login incorrect.\r\n"};
    tw.screen.logLines.clear();
    RunUploadCommand(ws, refusing);
    EXPECT_EQ(runLines(), (Lines{"connect ftp.example.org", "ERROR: 530 Login incorrect. [wininet 12003]",
                                 "disconnect"}));
    EXPECT_EQ(refusing.calls, (Lines{"open", "connect ftp.example.org site", "close"}));
    EXPECT_EQ(ws.table.entries[0].status, FileStatus::Modified);
}

// A name that could reach outside the remote folder or smuggle in a command is never handed to the
// session; it fails like any name the server refused, and costs only its own entry.
TEST_F(UploadRun, UnsafeNamesAreRefusedBeforeTheSession)
{
    const std::vector<std::string> unsafe = {
        "..\\up.txt",           "a\\..\\b.txt", "a\\.\\b.txt",           "a\\\\b.txt", "", "a\\",
        "x\r\nDELE index.html", "tab\there",    std::string("nul\0x", 5)};
    for (const auto& name : unsafe)
        AddEntry(ws.table, File(name, FileStatus::Remove));
    add({File("ok.txt", FileStatus::Modified), File("z\nSTOR evil", FileStatus::Modified),
         File("zz.txt", FileStatus::Modified)});
    const UploadOutcome outcome = RunUploadCommand(ws, session);
    EXPECT_EQ(session.calls,
              (Lines{"open", "connect ftp.example.org site", "put /home/me/site/ok.txt > www/ok.txt",
                     "put /home/me/site/zz.txt > www/zz.txt", "close"}));
    EXPECT_EQ(outcome.failed(), static_cast<int>(unsafe.size()) + 1);
    EXPECT_EQ(outcome.end, RunEnd::Completed) << "each unsafe name costs only its entry";
    EXPECT_EQ(tw.screen.logLines[tw.screen.logLines.size() - 4],
              "ERROR: The URL is invalid. [wininet 12005]");
    EXPECT_EQ(ws.table.entries[unsafe.size() + 1].status, FileStatus::Modified);
    EXPECT_EQ(ws.table.entries[unsafe.size() + 2].status, FileStatus::Unchanged);
}

TEST_F(UploadRun, EscapeStopsThePassesBeforeTheNextEntry)
{
    add({File("a.txt", FileStatus::Remove), File("b.txt", FileStatus::Remove),
         File("c.txt", FileStatus::Modified)});
    session.onCall = [&](const std::string& call) {
        if (call == "del www/b.txt")
            ws.cancelRequested = true;
    };
    RunUploadCommand(ws, session);
    EXPECT_EQ(runLines(), (Lines{"connect ftp.example.org", "del   b.txt", "disconnect"}));
    EXPECT_EQ(statuses(),
              (std::vector<FileStatus>{FileStatus::Remove, FileStatus::Removed, FileStatus::Modified}));
}

TEST_F(UploadRun, LongTransferShowsTheBytesSentAndEscapeStopsIt)
{
    add({File("big.iso", FileStatus::Modified, 3 << 20), File("next.txt", FileStatus::Modified)});
    session.progressSteps = {{0, 3 << 20}, {1 << 20, 3 << 20}, {2 << 20, 3 << 20}, {3 << 20, 3 << 20}};
    session.onProgress = [&](std::int64_t sent) {
        if (sent == 2 << 20)
            ws.cancelRequested = true; // Escape, seen while the status line let messages through
    };
    RunUploadCommand(ws, session);
    EXPECT_EQ(
        tw.screen.statusTexts,
        (Lines{uploading(), uploading() + " (1/2) put 50%", uploading() + " (1/2) put 1,024.0 KB / 3.0 MB",
               uploading() + " (1/2) put 2.0 MB / 3.0 MB", ws.language.LanguageText(47)}));
    EXPECT_EQ(runLines(),
              (Lines{"connect ftp.example.org", "put   big.iso (3.0 MB)",
                     "ERROR: The operation was canceled, usually because the handle on which the request "
                     "was operating was closed before the operation completed. [wininet 12017]",
                     "disconnect"}));
    EXPECT_EQ(statuses(), (std::vector<FileStatus>{FileStatus::Modified, FileStatus::Modified}));
}

TEST_F(UploadRun, ProgressTextsCountDownInRemovalsAndUpInTransfers)
{
    add({File("a.txt", FileStatus::Remove), File("b.txt", FileStatus::Unchanged),
         File("c.txt", FileStatus::Remove), File("d.txt", FileStatus::Modified)});
    RunUploadCommand(ws, session);
    EXPECT_EQ(tw.screen.statusTexts,
              (Lines{uploading(), uploading() + " (3/4) del 75%", uploading() + " (1/4) del 25%",
                     uploading() + " (4/4) put 100%", ws.language.LanguageText(47)}));
}

TEST_F(UploadRun, PlannedLinesAreTheLinesASuccessfulRunLogs)
{
    ws.settings.remoteFolder = "/www/";
    add({Folder("img", FileStatus::Modified), File("img\\logo.gif", FileStatus::Modified, 3000),
         Folder("old", FileStatus::Remove), File("old\\a.html", FileStatus::Remove),
         File("index.html", FileStatus::Unchanged), File("Thumbs.db", FileStatus::Ignore),
         File("gone.html", FileStatus::Removed), File("news.html", FileStatus::Modified, 500)});
    const Lines planned = PlannedUploadLines(ws.table);
    EXPECT_EQ(planned, (Lines{"del   Thumbs.db", "del   old\\a.html", "rmdir old", "mkdir img",
                              "put   img\\logo.gif (2.9 KB)", "put   news.html (500.0 B)"}));

    RunUploadCommand(ws, session);
    Lines operations = runLines();
    ASSERT_GE(operations.size(), 2u);
    EXPECT_EQ(Lines(operations.begin() + 1, operations.end() - 1), planned);
    EXPECT_EQ(PlannedUploadLines(ws.table), (Lines{"del   Thumbs.db"})) << "ignored entries stay";
}

TEST(RemotePath, FolderAndNameWithForwardSlashes)
{
    EXPECT_EQ(RemotePath("/www/", "img\\logo.gif"), "/www/img/logo.gif");
    EXPECT_EQ(RemotePath("", "img\\logo.gif"), "img/logo.gif");
    EXPECT_EQ(RemotePath("sites\\a/", "x"), "sites/a/x");
}

TEST(SizeText, StepsOf1024WithOneDecimalAndEnglishGrouping)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.0 B"},          {500, "500.0 B"},          {1024, "1,024.0 B"}, {1025, "1.0 KB"},
        {1280, "1.3 KB"}, // a half rounds away from zero
        {1536, "1.5 KB"},      {1048576, "1,024.0 KB"},   {2000000, "1.9 MB"}, {1073741824, "1,024.0 MB"},
        {5LL << 30, "5.0 GB"}, {2LL << 40, "2,048.0 GB"}, {-5, "-5.0 B"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), text) << bytes;
}

} // namespace
} // namespace qvn::test
