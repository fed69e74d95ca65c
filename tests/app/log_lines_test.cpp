/*
 * Checks how a log file on disk becomes the lines shown to the user, and how such a line leads
 * back to a file name. The reading tests put a site.log into the fixture's temporary folder and
 * compare what ReadShownLogLines returns. The last test needs no file and feeds single lines to
 * TransferLineName.
 */
#include "app/log_lines.h"
#include "project/activity_log.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

using Lines = std::vector<std::string>;

struct ShownLog : testing::Test {
    std::string logPath() const { return folder.file("site.log"); }
    test::TempDir folder;
};

TEST_F(ShownLog, EachLineIsDecodedAsItWasWritten)
{
    // Both passes use the same path, yet each expects exactly two lines, so nothing of the first
    // pass may show in the second.
    for (const bool utf8 : {false, true}) {
        test::TestWorkspace t;
        t.ws.settings.logPath = logPath();
        t.ws.settings.logUtf8 = utf8;
        WriteLog(t.ws, "add caf\xC3\xA9.htm");
        WriteLog(t.ws, "add \xE6\x97\xA5.htm");
        EXPECT_EQ(ReadShownLogLines(logPath()), (Lines{"add caf\xC3\xA9.htm", "add \xE6\x97\xA5.htm"}))
            << utf8;
    }
}

TEST_F(ShownLog, LeavesOutAnUnterminatedLastLine)
{
    folder.writeFile("site.log", "update start x\r\nmod a.htm\r\nhalf writ");
    EXPECT_EQ(ReadShownLogLines(logPath()), (Lines{"update start x", "mod a.htm"}));
}

TEST_F(ShownLog, ReadsUpToFortyMebibytes)
{
    constexpr std::size_t limit = 41943040;
    // Two bytes are left for the line break, which makes the file exactly 41943040 bytes long.
    std::string text(limit - 2, 'x');
    text += "\r\n";
    folder.writeFile("site.log", text);
    const Lines lines = ReadShownLogLines(logPath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), limit - 2);

    // One byte over the limit empties the whole result. The first line is still terminated, so a
    // reader that merely dropped the unfinished "y" would return one line and fail here.
    folder.writeFile("site.log", text + "y");
    EXPECT_TRUE(ReadShownLogLines(logPath()).empty());
}

TEST_F(ShownLog, MissingOrUnnamedLogShowsNothing)
{
    EXPECT_TRUE(ReadShownLogLines(logPath()).empty());
    EXPECT_TRUE(ReadShownLogLines("").empty());
    EXPECT_TRUE(ReadShownLogLines(folder.path()).empty()) << "a folder is no log";
}

TEST(TransferLine, NamesTheFileOfUploadLinesOnly)
{
    struct Case {
        std::string line;
        std::string name;
    };
    // Spacing decides: "del   old.htm" yields a name, "del old.htm" does not. Only a size after
    // the name is cut, so "a(1).htm (12 Bytes)" keeps its own brackets.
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

} // namespace
} // namespace qvn
