/*
 * Tests the in-memory file table and the list drawn from it. The plain tests set a FileTable up
 * with ClearTable, fill it through AddEntry and check its growth, its order and the text of a
 * line. The ListView tests put the table into a Workspace whose window is a FakeScreen, then read
 * back from that screen what SortTable and SetEntryStatus reported. The order of calls matters
 * there: a line exists on the screen only once SortTable has sent the table.
 */
#include "platform/system_info.h"
#include "project/file_table.h"
#include "support/test_workspace.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace qvn {
namespace {

// Fills FileEntry by position, so the arguments have to follow the order of its members: status,
// folder flag, a second flag, size, write time, CRC and name.
FileEntry File(const std::string& name, std::int32_t size = 0, FileStatus status = FileStatus::Unchanged)
{
    return FileEntry{status, false, false, size, 0, 0, name};
}

// A folder carries -1 as both size and CRC, the same values its line in a project file has.
FileEntry Folder(const std::string& name, FileStatus status = FileStatus::Unchanged)
{
    return FileEntry{status, true, false, -1, 0, -1, name};
}

std::vector<std::string> Names(const FileTable& table)
{
    // The vector holds spare slots behind the used ones, so the loop ends at lastIndex, which is
    // inclusive, and not at entries.size().
    std::vector<std::string> names;
    for (std::int32_t i = 0; i <= table.lastIndex; ++i)
        names.push_back(table.entries[i].fileName);
    return names;
}

TEST(FileTable, GrowsByDoublingItsUpperIndexAndKeepsEveryEntry)
{
    FileTable table;
    // An emptied table keeps 64 slots ready and marks itself empty with a last index of -1, so
    // count() is lastIndex + 1.
    ClearTable(table);
    EXPECT_EQ(table.entries.size(), 64u);
    EXPECT_EQ(table.lastIndex, -1);

    // These 63 entries fill indexes 0 to 62 and leave slot 63 free, so the table must not have
    // grown yet.
    for (int i = 0; i < 63; ++i)
        AddEntry(table, File("f" + std::to_string(i)));
    EXPECT_EQ(table.entries.size(), 64u);
    AddEntry(table, File("f63")); // index 63 reaches the upper index
    // The upper index doubles, not the number of slots: 63 becomes 126, which makes 127 slots, and
    // the next step gives 252 and so 253 slots.
    EXPECT_EQ(table.entries.size(), 127u);
    for (int i = 64; i < 126; ++i)
        AddEntry(table, File("f" + std::to_string(i)));
    EXPECT_EQ(table.entries.size(), 127u);
    AddEntry(table, File("f126"));
    EXPECT_EQ(table.entries.size(), 253u);
    ASSERT_EQ(table.count(), 127);
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ(table.entries[i].fileName, "f" + std::to_string(i));

    ClearTable(table);
    EXPECT_EQ(table.entries.size(), 64u);
    EXPECT_EQ(table.count(), 0);
}

TEST(FileTable, SortsByBinaryOrderMovingWholeRecords)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> sorted;
    };
    const std::vector<Case> cases = {
        {{"B", "a", "A"}, {"A", "B", "a"}},
        {{"abc", "a", "ab"}, {"a", "ab", "abc"}},
        {{"z", "\xC3\xA9", "docs\\b", "docs"}, {"docs", "docs\\b", "z", "\xC3\xA9"}}, // bytes as unsigned
        {{"only"}, {"only"}},
    };
    for (const Case& c : cases) {
        FileTable table;
        ClearTable(table);
        // Each size is set to the length of its name, so a sort that moved names without the rest
        // of the record would show up as a mismatch below.
        for (std::size_t i = 0; i < c.names.size(); ++i)
            AddEntry(table, File(c.names[i], static_cast<std::int32_t>(c.names[i].size())));
        SortEntriesByName(table);
        EXPECT_EQ(Names(table), c.sorted);
        for (std::int32_t i = 0; i <= table.lastIndex; ++i)
            EXPECT_EQ(table.entries[i].size, static_cast<std::int64_t>(table.entries[i].fileName.size()));
    }
}

TEST(FileTable, SortOfAThousandShuffledNamesMatchesAReferenceSort)
{
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back("dir" + std::to_string(i % 7) + "\\file" + std::to_string(i));
    // The fixed seed repeats the same shuffle on each run, so a failure can be reproduced.
    std::shuffle(names.begin(), names.end(), std::mt19937(42));
    FileTable table;
    ClearTable(table);
    for (const auto& name : names)
        AddEntry(table, File(name));
    SortEntriesByName(table);
    // std::string compares its characters as unsigned bytes, which makes std::sort a fair
    // reference for the table's own order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(table), names);
}

TEST(FileTable, ListLineShowsKindStatusAndName)
{
    struct Case {
        FileEntry entry;
        std::string line;
    };
    // The first character tells folder from file, the second the status; a status value outside
    // the known ones, such as 7, shows a blank.
    const std::vector<Case> cases = {
        {File("index.htm", 1, FileStatus::Unchanged), "-- index.htm"},
        {File("a.htm", 1, FileStatus::Modified), "-M a.htm"},
        {File("a.htm", 1, FileStatus::Ignore), "-I a.htm"},
        {File("a.htm", 1, FileStatus::Remove), "-X a.htm"},
        {File("a.htm", 1, FileStatus::Removed), "-+ a.htm"},
        {File("a.htm", 1, static_cast<FileStatus>(7)), "-  a.htm"},
        {Folder("images", FileStatus::Modified), "dM images"},
        {Folder("images\\old", FileStatus::Removed), "d+ images\\old"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListLine(c.entry), c.line);
}

struct ListView : testing::Test {
    ListView()
    {
        InitSystemInfo();
        EXPECT_TRUE(language.LanguageOpenAndLoad("Quorvane", ProgramVersion(), "main", "qvn.lng",
                                                 QVN_SOURCE_DIR "/data"));
        ClearTable(ws.table);
    }
    // Declared first because the catalogue and the workspace are both constructed from it, and
    // members are built in the order of their declaration.
    test::FakeScreen screen;
    LanguageCatalogue language{screen};
    Workspace ws{screen, screen, language};
};

TEST_F(ListView, SortReportsTheWholeTableInOneEvent)
{
    // Added out of order on purpose: the sort goes by name alone, so the folder "a" comes first
    // for its name and not for being a folder.
    AddEntry(ws.table, File("b.htm", 1, FileStatus::Modified));
    AddEntry(ws.table, Folder("a"));
    SortTable(ws);
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"d- a", "-M b.htm"}));
    EXPECT_EQ(screen.tableReplacements, 1);
    EXPECT_EQ(screen.statusTexts.back(), "Sortiere...");
}

TEST_F(ListView, EmptyTableRendersAnEmptyListAfterTheSortText)
{
    // A line left from earlier shows that an empty table is still sent and clears the list.
    screen.lines = {"stale"};
    SortTable(ws);
    EXPECT_TRUE(screen.lines.empty());
    EXPECT_EQ(screen.statusTexts, std::vector<std::string>{"Sortiere..."});
}

TEST_F(ListView, StatusChangeRewritesOnlyItsOwnLine)
{
    AddEntry(ws.table, File("a.htm"));
    AddEntry(ws.table, Folder("b"));
    SortTable(ws);
    SetEntryStatus(ws, 1, FileStatus::Remove);
    SetEntryStatus(ws, 2, FileStatus::Remove); // no such entry: nothing stored, nothing reported
    EXPECT_EQ(ws.table.entries[1].status, FileStatus::Remove);
    EXPECT_EQ(screen.entries[1].status, FileStatus::Remove);
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"-- a.htm", "dX b"}));
    // Still one replacement, the one from SortTable: the status change went out as a single line.
    EXPECT_EQ(screen.tableReplacements, 1);
}

TEST_F(ListView, StatusChangeWhileTheLogIsShownLeavesTheLinesAlone)
{
    AddEntry(ws.table, File("a.htm"));
    AddEntry(ws.table, File("b.htm"));
    SortTable(ws);
    screen.viewWanted(ProjectView::Log);
    screen.logLineWritten("update start 2024-01-01 10:00:00");
    SetEntryStatus(ws, 0, FileStatus::Modified);
    EXPECT_EQ(screen.lines, std::vector<std::string>{"update start 2024-01-01 10:00:00"});

    screen.viewWanted(ProjectView::FileList); // the view kept the status for its own lines
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"-M a.htm", "-- b.htm"}));

    AddEntry(ws.table, File("c.htm")); // appended since the last table: its line comes with the next
    SetEntryStatus(ws, 2, FileStatus::Ignore);
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"-M a.htm", "-- b.htm"}));
    EXPECT_EQ(ws.table.entries[2].status, FileStatus::Ignore);
    SortTable(ws);
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"-M a.htm", "-- b.htm", "-I c.htm"}));
}

TEST(Caption, NamesTheProgramAndItsBuild)
{
    InitSystemInfo();
    EXPECT_EQ(CaptionSuffix(), " - Quorvane (build " + ProgramVersion() + " ng)");
    // The version consists of digits and dots only.
    EXPECT_EQ(ProgramVersion().find_first_not_of("0123456789."), std::string::npos);
}

} // namespace
} // namespace qvn
