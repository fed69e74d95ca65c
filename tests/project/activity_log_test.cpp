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
    ws.showingLog = true;
    ws.settings.logPath.clear(); // no file: the list still gets the lines
    WriteLog(ws, "connect ftp.example.com");
    WriteLog(ws, "ERROR: 550 no such file");
    WriteLog(ws, "disconnect");
    EXPECT_EQ(screen.lines,
              (std::vector<std::string>{"connect ftp.example.com", "ERROR: 550 no such file", "disconnect"}));
    EXPECT_EQ(screen.currentRow, 2);
    EXPECT_EQ(ws.errorLinesLogged, 1);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(ActivityLog, DeletingTheShownLogEmptiesTheList)
{
    ws.showingLog = true;
    WriteLog(ws, "put   a.htm (1 Bytes)");
    DeleteLog(ws);
    EXPECT_TRUE(screen.lines.empty());
    EXPECT_FALSE(std::filesystem::exists(ws.settings.logPath));
    WriteLog(ws, "put   b.htm (1 Bytes)");
    EXPECT_EQ(screen.lines, std::vector<std::string>{"put   b.htm (1 Bytes)"});
    EXPECT_EQ(logText(), "put   b.htm (1 Bytes)\r\n");
}

TEST_F(ActivityLog, EachLineIsEncodedOnItsOwnAndShownBack)
{
    WriteLog(ws, "add caf\xC3\xA9.htm");
    WriteLog(ws, "add \xE6\x97\xA5.htm");
    EXPECT_EQ(logText(), "add caf\xE9.htm\r\nadd \xE6\x97\xA5.htm\r\n");
    ShowLog(ws);
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"add caf\xC3\xA9.htm", "add \xE6\x97\xA5.htm"}));
}

TEST_F(ActivityLog, ShowLogLeavesOutAnUnterminatedLastLine)
{
    folder.writeFile("site.log", "update start x\r\nmod a.htm\r\nhalf writ");
    ShowLog(ws);
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"update start x", "mod a.htm"}));
    EXPECT_EQ(screen.logCommandCaption, ws.language.LanguageText(40));
    EXPECT_EQ(screen.fitWidthCalls, 1);
}

TEST_F(ActivityLog, ShowLogReadsUpToFortyMebibytes)
{
    constexpr std::size_t limit = 41943040;
    std::string text(limit - 2, 'x');
    text += "\r\n";
    folder.writeFile("site.log", text);
    ShowLog(ws);
    ASSERT_EQ(screen.lines.size(), 1u);
    EXPECT_EQ(screen.lines[0].size(), limit - 2);

    folder.writeFile("site.log", text + "y");
    screen.lines = {"stale"};
    ShowLog(ws);
    EXPECT_TRUE(screen.lines.empty());
}

TEST_F(ActivityLog, MissingLogShowsAnEmptyList)
{
    screen.lines = {"-- a.htm"};
    ShowLog(ws);
    EXPECT_TRUE(screen.lines.empty());
}

TEST_F(ActivityLog, ToggleSwitchesBetweenLogAndFileList)
{
    AddEntry(ws.table, FileEntry{FileStatus::Modified, 1, 0, 0, 0, 0, "a.htm"});
    folder.writeFile("site.log", "update start x\r\n");
    ToggleLogView(ws);
    EXPECT_TRUE(ws.showingLog);
    EXPECT_EQ(screen.lines, std::vector<std::string>{"update start x"});
    EXPECT_EQ(screen.logCommandCaption, ws.language.LanguageText(40));
    EXPECT_EQ(screen.statusTexts.back(), "fertig");

    ToggleLogView(ws);
    EXPECT_FALSE(ws.showingLog);
    EXPECT_EQ(screen.lines, std::vector<std::string>{"-M a.htm"});
    EXPECT_EQ(screen.logCommandCaption, ws.language.LanguageText(14));
    EXPECT_EQ(screen.fitWidthCalls, 2);
    EXPECT_EQ(screen.statusTexts.back(), "fertig");
}

TEST(TransferLine, NamesTheFileOfUploadLinesOnly)
{
    struct Case {
        std::string line;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"put   docs\\a.htm (1.234 Bytes)", "docs\\a.htm"},
        {"put   a(1).htm (12 Bytes)", "a(1).htm"},
        {"put   (draft).htm", "(draft).htm"},
        {"mkdir images", "images"},
        {"rmdir images\\old", "images\\old"},
        {"del   old.htm", "old.htm"},
        {"del old.htm", ""}, // the update run's line
        {"add new.htm", ""},
        {"mod a.htm", ""},
        {"connect ftp.example.com", ""},
        {"disconnect", ""},
        {"ERROR: 550 (denied)", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransferLineName(c.line), c.name) << c.line;
}

TEST(LogTime, ElapsedTextCountsWholeSecondsEitherWay)
{
    using namespace std::chrono;
    const LocalTime start = sys_days(2024y / 1 / 1) + 500ms;
    struct Case {
        milliseconds elapsed;
        std::string text;
    };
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
    const std::string saved = previous ? previous : "";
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
