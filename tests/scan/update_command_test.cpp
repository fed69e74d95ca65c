/*
 * Runs the Update command over small real folder trees and compares the log, the table, the status
 * texts and the way the run ended with exact expectations. A test builds files in a temporary
 * folder and calls Update(), which runs the command, checks the summary and the log file against
 * the lines on the screen, and hands those lines back with their times masked. Entries fresh from
 * a first run stand at M, so tests of a later run first call MarkAllUnchanged to make new marks
 * visible. The log file grows over all runs of a test, and the fixture collects the expected lines
 * alongside it.
 */
#include "platform/text_encoding.h"
#include "scan/update_command.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// 2023-11-14 22:13:20 UTC, in Unix seconds and as a FILETIME.
constexpr std::int64_t kFixedTime = 1700000000;
// FILETIME counts steps of 100 ns from 1601, which lies 11644473600 seconds before 1970:
// (1700000000 + 11644473600) * 10000000 gives this value.
constexpr std::int64_t kFixedFileTime = 133444736000000000;

// Works on folders as well as files, and on a link itself instead of its target. The assertion
// leaves only this function, so a failure here does not stop the calling test.
void SetWriteTime(const std::string& path, std::int64_t seconds)
{
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Kind, status and name as the list shows them, then size, time and CRC.
std::string Describe(const FileEntry& entry)
{
    return ListLine(entry) + " " + std::to_string(entry.size) + " " + std::to_string(entry.writeTime) + " " +
           std::to_string(entry.crc32);
}

// Must keep the layout of Describe, as the two strings are compared whole. Folders are expected
// with -1 for both size and CRC. The CRC is a signed 32-bit number, so an unsigned 4027020077 is
// written as -267947219.
std::string Fixed(const std::string& listLine, std::int32_t size, std::int32_t crc)
{
    return listLine + " " + std::to_string(size) + " " + std::to_string(kFixedFileTime) + " " +
           std::to_string(crc);
}

class UpdateCommandTest : public ::testing::Test {
  protected:
    UpdateCommandTest()
    {
        site = dir.makeFolder("site");
        ws.settings.localFolder = site;
        ws.settings.logPath = dir.file("site.log");
        ClearTable(ws.table);
    }

    // Runs Update and gives the log lines it wrote, with the times replaced by <time> and
    // <elapsed> once their form has been checked.
    std::vector<std::string> Update()
    {
        // Only the screen's record is cleared, so the lines returned belong to this run alone;
        // allLogLines and the log file keep those of earlier runs.
        screen.logLines.clear();
        screen.statusTexts.clear();
        summary = RunUpdateCommand(ws);
        // Counts the raw lines by their prefixes, which the masking below would not alter, as it
        // works on copies.
        ExpectSummaryCountsTheLines();
        allLogLines.insert(allLogLines.end(), screen.logLines.begin(), screen.logLines.end());
        EXPECT_TRUE(screen.inputIsEnabled);
        static const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
        // Anchored to the end of the line, where the closing line carries its duration:
        // "(0:00:03)" becomes "(<elapsed>)".
        static const std::regex elapsed(R"(\(\d+:\d\d:\d\d\)$)");
        std::vector<std::string> lines;
        for (std::string line : screen.logLines) {
            // The closing prefix has two spaces after "ende", which makes it as long as "update
            // start " and lines up the times that follow.
            if (line.starts_with("update start ") || line.starts_with("update ende  ")) {
                EXPECT_TRUE(std::regex_search(line, stamp)) << line;
                line = std::regex_replace(line, stamp, "<time>");
            }
            if (line.starts_with("update ende  ")) {
                EXPECT_TRUE(std::regex_search(line, elapsed)) << line;
                line = std::regex_replace(line, elapsed, "(<elapsed>)");
            }
            lines.push_back(line);
        }
        // Compared with the unmasked lines of all runs so far, so a run that overwrote the log
        // instead of appending to it would fail here.
        EXPECT_EQ(test::ReadWholeFile(ws.settings.logPath), JoinedLogFile())
            << "the log file has the same lines";
        return lines;
    }

    // What Update gives back counts what it logged, in every run of every test here.
    void ExpectSummaryCountsTheLines() const
    {
        // The space at the end of each prefix belongs to the match: it keeps a line that merely
        // begins with the same letters from being counted.
        const auto count = [&](const char* prefix) {
            return static_cast<std::int32_t>(
                std::count_if(screen.logLines.begin(), screen.logLines.end(),
                              [&](const auto& line) { return line.starts_with(prefix); }));
        };
        EXPECT_EQ(summary.added, count("add "));
        EXPECT_EQ(summary.modified, count("mod "));
        EXPECT_EQ(summary.gone, count("del "));
        EXPECT_EQ(summary.skipped, count("skip "));
        // A run that did go ahead reports as checked the number of entries the table holds
        // afterwards, including those it has just added or marked as gone.
        if (summary.end != UpdateEnd::NotRun) {
            EXPECT_EQ(summary.checked, ws.table.count());
        }
    }

    std::string JoinedLogFile() const
    {
        std::string all;
        // The encoding is chosen for each line by itself, so one name outside Windows-1252 does
        // not change how the other lines are expected in the file.
        for (const std::string& line : allLogLines)
            all += EncodeFileText(line + "\r\n", FitsWindows1252(line));
        return all;
    }

    // The table as the list shows it; the list must show the same.
    std::vector<std::string> Table() const
    {
        std::vector<std::string> lines;
        // lastIndex is the position of the last entry, not a count, so the loop includes it.
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            lines.push_back(ListLine(ws.table.entries[static_cast<std::size_t>(i)]));
        return lines;
    }

    // Unlike Table(), this also shows size, time and CRC, so a stored fingerprint that was
    // refreshed without a new mark does not go unnoticed.
    std::vector<std::string> Fingerprints() const
    {
        std::vector<std::string> lines;
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            lines.push_back(Describe(ws.table.entries[static_cast<std::size_t>(i)]));
        return lines;
    }

    // The name alone is not enough: after a folder has been replaced by a file, the table holds
    // both under one name. The result refers into the table, so tests that need the old values
    // after a further Update take a copy. A missing name throws, which fails the test.
    FileEntry& Entry(const std::string& name, bool folder = false)
    {
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i) {
            FileEntry& entry = ws.table.entries[static_cast<std::size_t>(i)];
            if (entry.fileName == name && entry.folder == folder)
                return entry;
        }
        throw std::runtime_error("no entry " + name);
    }

    // What an upload leaves behind: nothing left to do.
    void MarkAllUnchanged()
    {
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            ws.table.entries[static_cast<std::size_t>(i)].status = FileStatus::Unchanged;
    }

    // Texts are looked up by number in the project's own language, so the expectations do not
    // depend on their wording.
    std::string Text(std::int32_t number) const { return ws.language.LanguageText(number); }
    std::string Progress(std::int32_t number, int current, int last) const
    {
        return ws.language.LanguageTextArgs(number, {std::to_string(current), std::to_string(last)});
    }

    test::TempDir dir;
    std::string site;
    test::TestWorkspace workspace;
    // Both references point into workspace, which therefore has to be declared before them.
    Workspace& ws = workspace.ws;
    test::FakeScreen& screen = workspace.screen;
    std::vector<std::string> allLogLines; // the log file holds every line of the program run
    UpdateSummary summary;                // of the last Update
};

TEST_F(UpdateCommandTest, FirstRunAddsEveryFolderAndFileWithItsFingerprint)
{
    dir.writeFile("site/a.txt", "aaa");
    dir.writeFile("site/sub/b.txt", "bb");
    dir.makeFolder("site/empty");
    // The times are set after everything has been created, because writing b.txt would give its
    // folder a new time again.
    for (const char* path : {"site/a.txt", "site/sub/b.txt", "site/sub", "site/empty"})
        SetWriteTime(dir.file(path), kFixedTime);

    // The log names new folders before new files, whereas the table below is sorted by name, with
    // a.txt ahead of both folders.
    EXPECT_THAT(Update(), ElementsAre("update start <time>", "add empty", "add sub", "add a.txt",
                                      "add sub\\b.txt", "update ende  <time>  (<elapsed>)"));
    EXPECT_THAT(Fingerprints(), ElementsAre(Fixed("-M a.txt", 3, -267947219), Fixed("dM empty", -1, -1),
                                            Fixed("dM sub", -1, -1), Fixed("-M sub\\b.txt", 2, -1246880850)));
    EXPECT_EQ(screen.lines, Table());
    // Both progress texts take two steps here, but text 45 runs from 1 to 2 and text 46 from 0 to
    // 1, with 1 as its last.
    EXPECT_THAT(screen.statusTexts,
                ElementsAre("Sortiere...", Text(43), Text(44), Progress(45, 1, 2), Progress(45, 2, 2),
                            Progress(46, 0, 1), Progress(46, 1, 1), "Sortiere...", Text(47)));
    EXPECT_FALSE(ws.projectClean);
    EXPECT_FALSE(screen.showingLog);
    EXPECT_EQ(screen.wantedViews, std::vector<ProjectView>{ProjectView::FileList});
}

TEST_F(UpdateCommandTest, NothingToDoWritesOnlyTheStartAndEndLines)
{
    dir.writeFile("site/a.txt", "aaa");
    dir.writeFile("site/sub/b.txt", "bb");
    Update();
    MarkAllUnchanged();
    // The fingerprints include the status, so the comparison below also shows that no entry was
    // marked.
    const std::vector<std::string> before = Fingerprints();

    EXPECT_THAT(Update(), ElementsAre("update start <time>", "update ende  <time>  (<elapsed>)"));
    EXPECT_EQ(summary.end, UpdateEnd::Completed);
    EXPECT_EQ(Fingerprints(), before);
    EXPECT_EQ(screen.lines, Table());
}

TEST_F(UpdateCommandTest, MarksChangedGoneAndReturnedEntries)
{
    for (const char* name :
         {"same.txt", "back.txt", "back-changed.txt", "ignored.txt", "gone.txt", "gone-again.txt"})
        dir.writeFile(std::string("site/") + name, "1111");
    dir.writeFile("site/crc.txt", "1111");
    // The fixed time matters: its low 32 bits are 3329032192, and the second added later makes
    // 3339032192, with no carry into the high half. With the current time, a carry could come up
    // and the entry would be marked.
    SetWriteTime(dir.writeFile("site/touched.txt", "1111"), kFixedTime);
    dir.makeFolder("site/dir");
    dir.makeFolder("site/olddir");
    dir.writeFile("site/wasfile", "1111");
    Update();
    MarkAllUnchanged();
    // A file that is there again loses its removal mark: back.txt matches its fingerprint and
    // becomes Unchanged, back-changed.txt does not and becomes M. gone-again.txt has no file, so
    // its Removed turns into X once more. An Ignore mark stays, whatever happens to the file.
    Entry("back.txt").status = FileStatus::Removed;
    Entry("back-changed.txt").status = FileStatus::Remove;
    Entry("ignored.txt").status = FileStatus::Ignore;
    Entry("gone-again.txt").status = FileStatus::Removed;
    const FileEntry crcBefore = Entry("crc.txt");
    const FileEntry touchedBefore = Entry("touched.txt");
    const FileEntry ignoredBefore = Entry("ignored.txt");

    // Same size and time, other content: only the checksum can tell.
    struct stat crcTimes;
    // Both times are read before the rewrite and put back after it, nanoseconds included;
    // otherwise the new write time could give the change away.
    ASSERT_EQ(::stat(dir.file("site/crc.txt").c_str(), &crcTimes), 0);
    dir.writeFile("site/crc.txt", "2222");
    const timespec restored[2] = {crcTimes.st_atim, crcTimes.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("site/crc.txt").c_str(), restored, 0), 0);
    // One second later changes only the low half of the time: no change by the rule of both halves.
    SetWriteTime(dir.file("site/touched.txt"), kFixedTime + 1);
    dir.writeFile("site/back-changed.txt", "changed content");
    dir.writeFile("site/ignored.txt", "a longer content than before");
    std::filesystem::remove(dir.file("site/gone.txt"));
    std::filesystem::remove(dir.file("site/gone-again.txt"));
    std::filesystem::remove(dir.file("site/olddir"));
    // The next four lines swap the kinds: a file becomes a folder and a folder a file. Each name
    // then needs two entries, one gone and one new.
    std::filesystem::remove(dir.file("site/wasfile"));
    dir.makeFolder("site/wasfile");
    std::filesystem::remove(dir.file("site/dir"));
    dir.writeFile("site/dir", "now a file");

    // The check of known entries logs first, in table order, and the new ones follow, folders
    // first: "add wasfile" is the folder, "add dir" the file.
    EXPECT_THAT(Update(), ElementsAre("update start <time>", "mod back-changed.txt", "mod crc.txt", "del dir",
                                      "del gone-again.txt", "del gone.txt", "del olddir", "del wasfile",
                                      "add wasfile", "add dir", "update ende  <time>  (<elapsed>)"));
    EXPECT_EQ(summary.end, UpdateEnd::Completed);
    const std::vector<std::string> expected = {
        "-M back-changed.txt", "-- back.txt", "-M crc.txt",     "dX dir",    "-M dir",
        "-X gone-again.txt",   "-X gone.txt", "-I ignored.txt", "dX olddir", "-- same.txt",
        "-- touched.txt",      "-X wasfile",  "dM wasfile"};
    EXPECT_THAT(Table(), ElementsAreArray(expected));
    EXPECT_EQ(screen.lines, Table());
    EXPECT_EQ(Entry("crc.txt").crc32, 2033113913) << "refreshed when marked";
    EXPECT_EQ(Entry("crc.txt").writeTime, crcBefore.writeTime);
    EXPECT_EQ(Entry("back-changed.txt").size, 15);
    EXPECT_EQ(Describe(Entry("touched.txt")), Describe(touchedBefore)) << "not marked, so not refreshed";
    EXPECT_EQ(Describe(Entry("ignored.txt")), Describe(ignoredBefore));
    // "now a file" has 10 bytes; the lookup without the folder flag finds the new file and passes
    // over the old folder of that name.
    EXPECT_EQ(Entry("dir").size, 10);

    // What has gone is logged again on every run; the marked files are not, as their
    // fingerprints were refreshed.
    EXPECT_THAT(Update(), ElementsAre("update start <time>", "del dir", "del gone-again.txt", "del gone.txt",
                                      "del olddir", "del wasfile", "update ende  <time>  (<elapsed>)"));
    EXPECT_THAT(Table(), ElementsAreArray(expected));
}

TEST_F(UpdateCommandTest, LowerCaseNamesAreStoredLoggedAndFoundAgain)
{
    dir.writeFile("site/Old.TXT", "old");
    Update();
    MarkAllUnchanged();
    ws.settings.toLowerCase = true;
    dir.writeFile("site/Index.HTML", "index");
    dir.writeFile("site/Sub/\u00DCber.HTM", "about");

    // Old.TXT was stored before the setting was turned on. Its entry stays and still finds its
    // file, while the same file is added once more as old.txt. The umlaut shows that lowering is
    // not limited to ASCII.
    EXPECT_THAT(Update(), ElementsAre("update start <time>", "add sub", "add index.html", "add old.txt",
                                      "add sub\\\u00FCber.htm", "update ende  <time>  (<elapsed>)"));
    EXPECT_THAT(Table(),
                ElementsAre("-- Old.TXT", "-M index.html", "-M old.txt", "dM sub", "-M sub\\\u00FCber.htm"));

    // The disk keeps its capitals, and the stored names must still lead to the files.
    MarkAllUnchanged();
    EXPECT_THAT(Update(), ElementsAre("update start <time>", "update ende  <time>  (<elapsed>)"));
    dir.writeFile("site/Index.HTML", "INDEX");
    std::filesystem::remove(dir.file("site/Sub/\u00DCber.HTM"));
    EXPECT_THAT(Update(), ElementsAre("update start <time>", "mod index.html", "del sub\\\u00FCber.htm",
                                      "update ende  <time>  (<elapsed>)"));
    // The folder sub still exists, so it stays Unchanged although its only file is gone.
    EXPECT_THAT(Table(),
                ElementsAre("-- Old.TXT", "-M index.html", "-- old.txt", "d- sub", "-X sub\\\u00FCber.htm"));
}

TEST_F(UpdateCommandTest, FoldersWithoutFilesAddNothing)
{
    dir.makeFolder("site/only/folders");
    // An entry with no file behind it, put in by hand to show that known entries are checked even
    // when the folder holds no files at all.
    FileEntry gone;
    gone.fileName = "gone.txt";
    AddEntry(ws.table, gone);

    EXPECT_THAT(Update(),
                ElementsAre("update start <time>", "del gone.txt", "update ende  <time>  (<elapsed>)"));
    EXPECT_EQ(summary.end, UpdateEnd::NoFiles);
    EXPECT_THAT(Table(), ElementsAre("-X gone.txt"));
    EXPECT_THAT(screen.statusTexts, ElementsAre("Sortiere...", Text(43), Text(44), Text(48)))
        << "no progress texts, no redraw";
}

TEST_F(UpdateCommandTest, MissingLocalFolderChangesNothing)
{
    dir.writeFile("site/a.txt", "aaa");
    dir.writeFile("site/sub/b.txt", "bb");
    Update();
    MarkAllUnchanged();
    const std::vector<std::string> before = Fingerprints();
    // As when the disk that holds the site is not mounted.
    std::filesystem::rename(site, dir.file("elsewhere"));

    // A missing root must not be taken for a site whose files were all deleted: that would mark
    // each entry X, and the next upload would remove them from the server.
    EXPECT_THAT(Update(), ElementsAre("update start <time>", "update ende  <time>  (<elapsed>)"));
    EXPECT_EQ(summary.end, UpdateEnd::FolderMissing);
    EXPECT_EQ(Fingerprints(), before);
    ASSERT_FALSE(screen.statusTexts.empty());
    EXPECT_EQ(screen.statusTexts.back(), site + ": " + Text(32));
    // Guards the comparison above, which would say little if the text with this number were empty.
    EXPECT_FALSE(Text(32).empty());
}

TEST_F(UpdateCommandTest, EmptyLocalFolderSettingDoesNothingAtAll)
{
    dir.writeFile("site/a.txt", "aaa");
    ws.settings.localFolder.clear();
    // Not even the start line is written, and the project still counts as clean, unlike after a
    // run that adds entries.
    EXPECT_THAT(Update(), IsEmpty());
    EXPECT_EQ(summary.end, UpdateEnd::NotRun);
    EXPECT_THAT(screen.statusTexts, IsEmpty());
    EXPECT_TRUE(ws.projectClean);
    EXPECT_EQ(ws.table.count(), 0);
}

TEST_F(UpdateCommandTest, NamesThatCannotBeStoredAreLoggedAndLeftOut)
{
    dir.writeFile("site/ok.txt", "ok");
    // Logged as it is, this name would split into two lines, the second looking like an entry of
    // its own. The byte is therefore written as <0A>, just as the one that is not UTF-8 appears as
    // <FF>.
    dir.writeFile("site/new\nline.txt", "injected");
    dir.writeFile("site/back\\slash.txt", "x");
    dir.writeFile("site/bad\xFF/inside.txt", "x");
    const std::string why =
        " (a name with a control character, \"\\\" or bytes that are not UTF-8 cannot be stored; rename it)";

    // The folder with the bad name gets one skip line and is not entered, so inside.txt is not
    // mentioned.
    EXPECT_THAT(Update(),
                ElementsAre("update start <time>", "skip back\\slash.txt" + why, "skip bad<FF>" + why,
                            "skip new<0A>line.txt" + why, "add ok.txt", "update ende  <time>  (<elapsed>)"));
    EXPECT_THAT(Table(), ElementsAre("-M ok.txt"));
}

TEST_F(UpdateCommandTest, LinkLoopEnds)
{
    dir.writeFile("site/a/x", "x");
    // The link leads back to the site's root. It is stored as a folder, but its contents are not
    // taken; otherwise a\\loop\\a\\x and ever deeper paths would follow.
    ASSERT_EQ(::symlink(site.c_str(), dir.file("site/a/loop").c_str()), 0);

    EXPECT_THAT(Update(), ElementsAre("update start <time>", "add a", "add a\\loop", "add a\\x",
                                      "update ende  <time>  (<elapsed>)"));
    EXPECT_THAT(Table(), ElementsAre("dM a", "dM a\\loop", "-M a\\x"));
}

} // namespace
} // namespace qvn
