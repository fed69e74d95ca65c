/*
 * Writes log lines through a workspace bound to a fake screen and checks three effects together:
 * the bytes in site.log, the lines on the screen, and the log state kept in the workspace. The
 * first line of a run replaces the file and later ones append, so the order of calls inside a test
 * matters. The LogTime tests at the end check elapsed times and time stamps without a workspace.
 */
#include "project/activity_log.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvn {
namespace {

struct ActivityLog : testing::Test {
    ActivityLog()
    {
        ClearTable(ws.table);
        ws.settings.logPath = folder.file("site.log");
    }
    std::string logText() const { return test::ReadWholeFile(ws.settings.logPath); }

    test::TempDir folder;
    test::TestWorkspace t;
    // Both references are bound to members of t, so t has to be declared before them.
    Workspace& ws = t.ws;
    test::FakeScreen& screen = t.screen;
};

TEST_F(ActivityLog, FirstLineOfARunReplacesTheOldLogThenLinesAppend)
{
    folder.writeFile("site.log", "line of an earlier run\r\n");
    WriteLog(ws, "update start 2024-05-01 10:00:00");
    WriteLog(ws, "add index.htm");
    EXPECT_EQ(logText(), "update start 2024-05-01 10:00:00\r\nadd index.htm\r\n");
    EXPECT_TRUE(ws.logStarted);
    EXPECT_TRUE(screen.lines.empty()); // the file list is shown, not the log
    EXPECT_EQ(screen.logLines,
              (std::vector<std::string>{"update start 2024-05-01 10:00:00", "add index.htm"}));
    EXPECT_EQ(screen.messagePumps, 2);
}

TEST_F(ActivityLog, ShownLogGetsEachLineAsItsCurrentRow)
{
    screen.viewWanted(ProjectView::Log);
    ws.settings.logPath.clear(); // no file: the list still gets the lines
    WriteLog(ws, "connect ftp.example.com");
    WriteLog(ws, "ERROR: 550 no such file");
    WriteLog(ws, "disconnect");
    EXPECT_EQ(screen.lines,
              (std::vector<std::string>{"connect ftp.example.com", "ERROR: 550 no such file", "disconnect"}));
    EXPECT_EQ(screen.currentRow, 2);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(ActivityLog, DeletingTheShownLogEmptiesTheList)
{
    screen.viewWanted(ProjectView::Log);
    WriteLog(ws, "put   a.htm (1 Bytes)");
    DeleteLog(ws);
    EXPECT_TRUE(screen.lines.empty());
    EXPECT_EQ(screen.logDeletions, 2); // the first line of the run deleted the old log too
    EXPECT_FALSE(std::filesystem::exists(ws.settings.logPath));
    WriteLog(ws, "put   b.htm (1 Bytes)");
    EXPECT_EQ(screen.lines, std::vector<std::string>{"put   b.htm (1 Bytes)"});
    EXPECT_EQ(logText(), "put   b.htm (1 Bytes)\r\n");
}

TEST_F(ActivityLog, EachLineIsEncodedOnItsOwn)
{
    // The é fits Windows-1252 and becomes the single byte E9; the second line does not fit and
    // keeps its UTF-8 bytes, so one file holds both.
    WriteLog(ws, "add caf\xC3\xA9.htm");
    WriteLog(ws, "add \xE6\x97\xA5.htm");
    EXPECT_EQ(logText(), "add caf\xE9.htm\r\nadd \xE6\x97\xA5.htm\r\n");
}

TEST_F(ActivityLog, AUtf8LogIsUtf8Throughout)
{
    // With this flag even Ö, which has a Windows-1252 byte, is written as UTF-8 from the first
    // line on.
    ws.settings.logUtf8 = true;
    WriteLog(ws, "add \xC3\x96l.htm");
    WriteLog(ws, "add \xE6\x97\xA5.htm");
    WriteLog(ws, "add plain.htm");
    EXPECT_EQ(logText(), "add \xC3\x96l.htm\r\nadd \xE6\x97\xA5.htm\r\nadd plain.htm\r\n");
}

TEST_F(ActivityLog, AHeldLogGetsEachLineWhenWrittenAndLetsGoWhenDeleted)
{
    folder.writeFile("site.log", "line of an earlier run\r\n");
    {
        const HeldLog beforeTheFirstLine(ws);
        WriteLog(ws, "update start 2024-05-01 10:00:00");
        EXPECT_EQ(ws.heldLog.get(), kInvalidHandle) << "the first line replaces the log; nothing held";
    }
    {
        const HeldLog held(ws);
        ASSERT_NE(ws.heldLog.get(), kInvalidHandle);
        {
            // Ends at once: only the hold that took the handle may release it.
            const HeldLog inner(ws);
        }
        EXPECT_NE(ws.heldLog.get(), kInvalidHandle) << "an inner hold leaves the outer one";
        WriteLog(ws, "add caf\xC3\xA9.htm");
        EXPECT_EQ(logText(), "update start 2024-05-01 10:00:00\r\nadd caf\xE9.htm\r\n");
        // Deleting closes the held handle, after which the next line starts a new file although
        // held is still in scope.
        DeleteLog(ws);
        EXPECT_EQ(ws.heldLog.get(), kInvalidHandle);
        EXPECT_FALSE(std::filesystem::exists(ws.settings.logPath));
        WriteLog(ws, "add b.htm");
        EXPECT_EQ(logText(), "add b.htm\r\n") << "a new log, as without the hold";
    }
    WriteLog(ws, "update ende");
    EXPECT_EQ(logText(), "add b.htm\r\nupdate ende\r\n");
}

TEST(LogTime, ElapsedTextCountsWholeSecondsEitherWay)
{
    using namespace std::chrono;
    // Starting at half a second lets 600 ms cross a full second: 0.5 to 1.1 counts as 1.
    const LocalTime start = sys_days(2024y / 1 / 1) + 500ms;
    struct Case {
        milliseconds elapsed;
        std::string text;
    };
    // Hours run on past a day, since 90061 s is 25 * 3600 + 61, and the sign is dropped.
    const std::vector<Case> cases = {
        {0ms, "0:00:00"},  {65s, "0:01:05"},   {90061s, "25:01:01"},
        {-65s, "0:01:05"}, {600ms, "0:00:01"}, // the stamps differ by a second
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElapsedText(start, start + c.elapsed), c.text);
}

TEST(LogTime, TimeStampIsLocalTime)
{
    const char* previous = std::getenv("TZ");
    // Copied, since setenv may invalidate the pointer getenv returned.
    const std::string saved = previous ? previous : "";
    // The POSIX sign runs backwards: CET-1 is one hour ahead of UTC, with no summer time, so
    // 16:05:09 in July shows as 17:05:09.
    setenv("TZ", "CET-1", 1);
    tzset();
    using namespace std::chrono;
    EXPECT_EQ(TimeStamp(sys_days(2003y / 7 / 14) + 16h + 5min + 9s + 999ms), "2003-07-14 17:05:09");
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
} // namespace qvn
