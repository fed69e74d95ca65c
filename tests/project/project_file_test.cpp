/*
 * Tests how a project is saved to its text file and read back, using real files in a temporary
 * folder and a fake screen that records messages. Most tests follow one path: fill the workspace
 * or write a file by hand, call WriteProject or ReadProject, then compare the bytes on disk, the
 * settings, the table and the status texts. Both calls take the path from the workspace settings,
 * and reading replaces the settings and the table that were there. Later tests cover damaged
 * files, file permissions, relative paths, the log beside the project and the sealing of the
 * password.
 */
#include "project/activity_log.h"
#include "project/password_protection.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"
#include "support/unprivileged.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {

// Compares what an entry line stores and leaves out the server stamp, which has a key and a test
// of its own. It stands in the type's own namespace, outside the unnamed one, so that the
// comparison of two vectors finds it by argument-dependent lookup.
bool operator==(const FileEntry& a, const FileEntry& b)
{
    return a.status == b.status && a.folder == b.folder && a.size == b.size && a.writeTime == b.writeTime &&
           a.crc32 == b.crc32 && a.fileName == b.fileName;
}

// GoogleTest finds this by the argument's namespace and prints the fields of an entry in a
// failure, where it would otherwise show raw bytes.
void PrintTo(const FileEntry& e, std::ostream* out)
{
    *out << static_cast<int>(e.status) << ";" << (e.folder ? "folder " : "") << e.size << ";" << e.writeTime
         << ";" << e.crc32 << ";" << e.fileName;
}

namespace {

namespace fs = std::filesystem;

// Ends the last line with CR LF as well, which matters because a file that stops inside a line is
// refused as damaged.
std::string CrLfLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

std::vector<FileEntry> Entries(const FileTable& table)
{
    // Copies the used slots only; the spare ones behind count() would make two equal tables
    // compare as different.
    return {table.entries.begin(), table.entries.begin() + table.count()};
}

std::int64_t Joined(std::int32_t high, std::int32_t low)
{
    // Both halves pass through unsigned 32 bits, so a negative low half does not spread its sign
    // over the high one. A high half of 1 and a low half of -2 give 4294967296 + 4294967294 =
    // 8589934590.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                     static_cast<std::uint32_t>(low));
}

// An entry given by the fields of its line, in the file's order: high halves first, and a high
// size half of -1 for a folder, which keeps the low half as its size.
FileEntry Entry(FileStatus status, std::int32_t sizeH, std::int32_t sizeL, std::int32_t dateH,
                std::int32_t dateL, std::int32_t crc32, const std::string& name)
{
    // The size alone decides what is a folder here, so a folder made with -1 and -1 gets the size
    // -1 and not a joined number.
    const bool folder = sizeH == -1;
    return FileEntry{status, folder, false, folder ? sizeL : Joined(sizeH, sizeL), Joined(dateH, dateL),
                     crc32,  name};
}

// A workspace with its own key folder, so no test touches the real user's key.
struct ProjectFile : testing::Test {
    ProjectFile()
    {
        // The value is copied before setenv runs, because the pointer from getenv may no longer be
        // valid after the variable changes.
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        if (previous)
            savedConfigHome = previous;
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ClearTable(ws.table);
    }
    ~ProjectFile() override
    {
        // An optional tells a variable that was not set from one that was set but empty, and each
        // goes back to what it was.
        if (savedConfigHome)
            setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    bool ReadFile(const std::string& path)
    {
        // ReadProject takes no path of its own, so the file to read is named through the settings.
        ws.settings.projectPath = path;
        return ReadProject(ws);
    }
    // Overwrites the same read.qvn on each call, so a test can read many texts in turn without
    // collecting files.
    bool ReadText(const std::string& text) { return ReadFile(folder.writeFile("read.qvn", text)); }
    // Gives the names in table order, which after a read is the sorted order and not the order of
    // the lines in the file.
    std::vector<std::string> ReadNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : Entries(ws.table))
            names.push_back(entry.fileName);
        return names;
    }

    test::TempDir config;
    test::TempDir folder;
    std::optional<std::string> savedConfigHome;
    // Declared before ws and screen, which are references into it and are bound while the fixture
    // is built.
    test::TestWorkspace t;
    Workspace& ws = t.ws;
    test::FakeScreen& screen = t.screen;
};

TEST_F(ProjectFile, WritesTheLayoutByteForByte)
{
    // Set by position: project path, log path, server, user, password, local folder, remote
    // folder, lower case, transport, TLS pin and SSH key. The password stays empty because a
    // sealed one differs at each save and could not be compared byte for byte.
    ws.settings = {folder.file("site.qvn"),
                   "",
                   "ftp.example.com",
                   "webmaster",
                   "",
                   "/srv/web",
                   "site/",
                   false,
                   Transport::Ftp,
                   "",
                   ""};
    // Of the five entries three reach the file: the removed one and the one without a name are
    // left out. The written lines are numbered without gaps from 0 to 2, while count is the
    // table's last index, 4.
    AddEntry(ws.table,
             Entry(FileStatus::Modified, 0, 1234, 29575713, -1295849344, 0x1A2B3C4D, "images\\logo.gif"));
    AddEntry(ws.table, Entry(FileStatus::Unchanged, -1, -1, 0, 0, -1, "images"));
    AddEntry(ws.table, Entry(FileStatus::Removed, 0, 5, 0, 0, 255, "gone.htm"));
    AddEntry(ws.table, Entry(FileStatus::Ignore, 0, 0, 0, 0, 0, "a;b.htm"));
    AddEntry(ws.table, Entry(FileStatus::Modified, 0, 0, 0, 0, 0, ""));
    ws.projectClean = false;

    ASSERT_TRUE(WriteProject(ws));
    EXPECT_TRUE(ws.projectClean);
    // The status is written as a number, 1 for modified, 0 for unchanged and -1 for ignored, and
    // the CRC as eight upper-case hexadecimal digits where it needs them, so -1 becomes FFFFFFFF.
    EXPECT_EQ(test::ReadWholeFile(ws.settings.projectPath),
              CrLfLines({"[general]", "app=Quorvane", "version=7.0.6", "server=ftp.example.com",
                         "user=webmaster", "password=", "local=/srv/web", "remote=site/", "count=4",
                         "tolowercase=0", "[files]", "; nr=status;sizeH;sizeL;dateH;dateL;crc32;fileName",
                         "0=1;0;1234;29575713;-1295849344;1A2B3C4D;images\\logo.gif",
                         "1=0;-1;-1;0;0;FFFFFFFF;images", "2=-1;0;0;0;0;0;a;b.htm"}));
    EXPECT_EQ(screen.statusTexts.front(), "Save ");
    EXPECT_EQ(screen.statusTexts.back(), "Save 100%");
}

TEST_F(ProjectFile, ReadsBackWhatItWrote)
{
    // The password holds a semicolon and an equals sign, the separators of the file, and the paths
    // hold blanks, so a reader that split at the wrong place would lose part of a value.
    const ProjectSettings written{folder.file("site.qvn"),
                                  "",
                                  "[::1]:2121",
                                  "web",
                                  "s3cret;=x",
                                  "/srv/my web",
                                  "htdocs/",
                                  true,
                                  Transport::Sftp,
                                  "sha256//AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=",
                                  "/home/web/.ssh/id ed25519"};
    // The values sit at the edges: a size above 4 GB, negative halves, the smallest and largest
    // 32-bit numbers, a name with a semicolon and one outside ASCII.
    const std::vector<FileEntry> entries = {
        Entry(FileStatus::Modified, 0, 1234, 29575713, -1295849344, 0x1A2B3C4D, "images\\logo.gif"),
        Entry(FileStatus::Unchanged, -1, -1, 0, 0, -1, "images"),
        Entry(FileStatus::Remove, 1, -2, -3, -4, 305419896, "docs\\big;file.iso"),
        Entry(FileStatus::Ignore, 0, 7, 29575713, 1, 0, "\xC3\xA9t\xC3\xA9.htm"),
        Entry(FileStatus::Unchanged, 0, 2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1,
              "a b\\c d.txt"),
    };
    ws.settings = written;
    for (const auto& entry : entries)
        AddEntry(ws.table, entry);
    // Reading ends with a sort, so the table is sorted before it is kept for the comparison.
    SortTable(ws);
    const std::vector<FileEntry> sorted = Entries(ws.table);
    ASSERT_TRUE(WriteProject(ws));

    // Emptied on purpose, so that whatever the checks find must have come from the file.
    ClearTable(ws.table);
    ws.settings = ProjectSettings{};
    ASSERT_TRUE(ReadFile(written.projectPath));
    EXPECT_EQ(Entries(ws.table), sorted);
    EXPECT_EQ(ws.settings.server, written.server);
    EXPECT_EQ(ws.settings.user, written.user);
    EXPECT_EQ(ws.settings.password, written.password);
    EXPECT_EQ(ws.settings.localFolder, written.localFolder);
    EXPECT_EQ(ws.settings.remoteFolder, written.remoteFolder);
    EXPECT_TRUE(ws.settings.toLowerCase);
    EXPECT_EQ(ws.settings.transport, written.transport);
    EXPECT_EQ(ws.settings.tlsPin, written.tlsPin);
    EXPECT_EQ(ws.settings.sshKey, written.sshKey);
    EXPECT_EQ(ws.settings.logPath, folder.file("site.log"));
    EXPECT_FALSE(ws.projectClean); // a project just read counts as changed
    EXPECT_EQ(screen.windowTitle, "site.qvn" + CaptionSuffix());
    EXPECT_EQ(screen.lines.size(), entries.size());
    EXPECT_EQ(screen.statusTexts.back(), "Sortiere...");
    // The sort text comes last, so the progress text of the current layout has to be looked for
    // among the earlier ones. The older layout reports "Open... 100%" instead.
    EXPECT_NE(std::find(screen.statusTexts.begin(), screen.statusTexts.end(), "Öffne... 100%"),
              screen.statusTexts.end());
}

// Names that end in blanks or whose line is longer than settings lines may be must read back
// exactly, or every Update would find them gone and new again.
TEST_F(ProjectFile, NamesReadBackWholeWithTheirBlanksAndAnyLength)
{
    // In the order the list sorts them in.
    const std::vector<std::string> names = {" both \\ inner ", " leading.htm",
                                            std::string(5000, 'n') + ".htm", "trailing.htm "};
    ws.settings.projectPath = folder.file("site.qvn");
    // Set to the value that is not the default, so the read below has to restore it from the file.
    ws.settings.followLinks = true;
    for (const std::string& name : names)
        AddEntry(ws.table, Entry(FileStatus::Unchanged, 0, 1, 0, 0, 0, name));
    ASSERT_TRUE(WriteProject(ws));
    ClearTable(ws.table);
    ws.settings = ProjectSettings{};
    ASSERT_TRUE(ReadFile(folder.file("site.qvn")));
    EXPECT_EQ(ReadNames(), names);
    EXPECT_TRUE(ws.settings.followLinks);

    // The workspace still has followLinks on from the read before, so a false here shows that an
    // absent key resets the setting and does not leave the old value.
    ASSERT_TRUE(ReadText(CrLfLines({"[general]", "version=7.0.6", "[files]"})));
    EXPECT_FALSE(ws.settings.followLinks) << "absent means links stay inside the local folder";
}

TEST_F(ProjectFile, SaveClearsWhatKilledSavesLeftUnlessAnotherProcessHoldsTheProject)
{
    ws.settings.projectPath = folder.writeFile("site.qvn", "[general]\r\n[files]\r\n");
    // The leftover of a save carries a dot, the project's file name, another dot and six
    // characters; the second file has the same form but belongs to another project.
    const std::string leftover = folder.writeFile(".site.qvn.Ab12Cd", "half a project");
    const std::string unrelated = folder.writeFile(".other.qvn.Ab12Cd", "another project's");
    {
        // flock belongs to the open file description, so a second open in this same process acts
        // as a foreign holder of the lock.
        const int other = open(ws.settings.projectPath.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
        // The foreign lock holds back only the clearing of leftovers; the save itself still
        // succeeds.
        ASSERT_TRUE(WriteProject(ws));
        EXPECT_TRUE(fs::exists(leftover)) << "it may be the other process's save in progress";
        close(other);
    }
    ASSERT_TRUE(WriteProject(ws));
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(unrelated));
    {
        // The lock is now held through ProjectLock, the program's own way of taking it, and the
        // save must recognise it and clear the leftover.
        const ProjectLock ours(ws.settings.projectPath);
        folder.writeFile(".site.qvn.Xy34Zw", "");
        ASSERT_TRUE(WriteProject(ws));
        EXPECT_FALSE(fs::exists(folder.file(".site.qvn.Xy34Zw"))) << "this process's own lock counts as free";
    }
}

TEST_F(ProjectFile, AnyChangeASaveWouldWriteCountsAsUnsaved)
{
    ws.settings.projectPath = folder.file("site.qvn");
    ws.settings.server = "ftp.example.org";
    ws.settings.user = "web";
    ws.settings.password = "pw";
    ws.settings.localFolder = "/srv/web";
    AddEntry(ws.table, Entry(FileStatus::Unchanged, 0, 10, 1, 2, 0x1234, "a.txt"));
    ASSERT_TRUE(WriteProject(ws));
    // Reading what was just written sets the state that HasUnsavedChanges compares with.
    ASSERT_TRUE(ReadFile(ws.settings.projectPath));
    EXPECT_FALSE(HasUnsavedChanges(ws)); // just read: nothing to save, whatever the flag says

    // Each function makes one change, to the table or to a setting, that would alter the saved
    // file. A new setting that is saved belongs in this list too.
    const std::function<void(Workspace&)> changes[] = {
        [](Workspace& w) { w.table.entries[0].status = FileStatus::Modified; },
        [](Workspace& w) { w.table.entries[0].crc32 = 0x4321; },
        [](Workspace& w) { w.table.entries[0].writeTime += 1; },
        [](Workspace& w) { AddEntry(w.table, Entry(FileStatus::Modified, 0, 1, 1, 1, 1, "b.txt")); },
        [](Workspace& w) { w.settings.server = "other.example.org"; },
        [](Workspace& w) { w.settings.transport = Transport::Ftps; },
        [](Workspace& w) { w.settings.tlsPin = "sha256//AAAA"; },
        [](Workspace& w) { w.settings.temporaryNames = true; },
        [](Workspace& w) { w.settings.verify = ProjectSettings::Verification::Size; },
        [](Workspace& w) { w.settings.maxRemovals = 5; },
        [](Workspace& w) { w.settings.connections = 4; },
        [](Workspace& w) { w.settings.followLinks = true; },
        [](Workspace& w) { w.settings.retries = 3; },
        [](Workspace& w) { w.settings.order = UploadOrder::LiveSite; },
        [](Workspace& w) {
            w.settings.fileMode = {ModeRule::From::Fixed, 0644};
        },
        [](Workspace& w) {
            w.settings.folderMode = {ModeRule::From::Local, 0};
        },
        [](Workspace& w) { w.settings.keepTimes = true; },
        [](Workspace& w) { w.settings.rateKiB = 200; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // Reading again drops the change of the round before, so each change is judged alone.
        ASSERT_TRUE(ReadFile(ws.settings.projectPath));
        changes[i](ws);
        EXPECT_TRUE(HasUnsavedChanges(ws)) << "change " << i;
    }
}

TEST_F(ProjectFile, EmptyTableWritesNoEntryLinesAndReadsBackEmpty)
{
    ws.settings.projectPath = folder.file("empty.qvn");
    ASSERT_TRUE(WriteProject(ws));
    const std::string text = test::ReadWholeFile(ws.settings.projectPath);
    // The count is the last index, which is -1 for an empty table, and not the number of entries.
    EXPECT_NE(text.find("\r\ncount=-1\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("; nr=status;sizeH;sizeL;dateH;dateL;crc32;fileName\r\n"));
    // Put into the table in memory only, so the read has to remove it.
    AddEntry(ws.table, Entry(FileStatus::Modified, 0, 1, 0, 0, 0, "stale.htm"));
    ASSERT_TRUE(ReadFile(ws.settings.projectPath));
    EXPECT_EQ(ws.table.count(), 0);
    EXPECT_TRUE(screen.lines.empty());
}

TEST_F(ProjectFile, WritesOneEncodingThatReadsBackTheSameNames)
{
    struct Case {
        std::string name;
        std::string bytesInFile;
    };
    // A name is stored in Windows-1252 where it fits, unless those bytes would be taken for UTF-8.
    // In the last case the two characters would become C3 A9 in Windows-1252, which is valid UTF-8
    // for a single other character, so UTF-8 is written instead.
    const std::vector<Case> cases = {
        {"caf\xC3\xA9.htm", "caf\xE9.htm"},               // fits Windows-1252
        {"\xE2\x82\xAC.htm", "\x80.htm"},                 // the euro sign is 0x80 there
        {"\xE6\x97\xA5.htm", "\xE6\x97\xA5.htm"},         // does not fit: UTF-8
        {"\xC3\x83\xC2\xA9.htm", "\xC3\x83\xC2\xA9.htm"}, // fits, but its bytes would read back as UTF-8
    };
    for (const Case& c : cases) {
        ClearTable(ws.table);
        ws.settings.projectPath = folder.file("encoding.qvn");
        AddEntry(ws.table, Entry(FileStatus::Modified, 0, 1, 0, 0, 0, c.name));
        ASSERT_TRUE(WriteProject(ws));
        // The text searched for is the whole rest of the entry line, status 1, size 0 and 1, date
        // 0 and 0, CRC 0, followed by the exact bytes of the name.
        EXPECT_NE(test::ReadWholeFile(ws.settings.projectPath).find("=1;0;1;0;0;0;" + c.bytesInFile + "\r\n"),
                  std::string::npos)
            << c.name;
        ASSERT_TRUE(ReadFile(ws.settings.projectPath));
        EXPECT_EQ(ReadNames(), std::vector<std::string>{c.name});
    }
}

// The keys of the upload's safety settings: absent means the behaviour before them, and they are
// written only where they differ from that, so an older project saves as it was.
TEST_F(ProjectFile, UploadSafetyKeysReadAsWrittenAndAbsentMeansOff)
{
    // One set of key lines, the settings they must give and the number of notes about values that
    // were not understood.
    struct Case {
        std::vector<std::string> lines;
        bool temporaryNames;
        ProjectSettings::Verification verify;
        std::int32_t maxRemovals;
        std::size_t notes = 0; // values said to be unknown, each with what is used instead
    };
    using V = ProjectSettings::Verification;
    // An unknown verification is checked as closely as there is; a cap that is no number is
    // kept as written, and stops unattended runs until it is mended.
    for (const Case& c : {Case{{}, false, V::Off, 0},
                          Case{{"tempnames=1", "verify=size", "maxremove=250"}, true, V::Size, 250},
                          Case{{"tempnames=0", "verify=checksum", "maxremove=0"}, false, V::Checksum, 0},
                          Case{{"verify=off"}, false, V::Off, 0},
                          Case{{"tempnames=x", "verify=sha1", "maxremove=-3"}, false, V::Checksum, 0, 2},
                          Case{{"verify=Checksum", "maxremove=5x"}, false, V::Checksum, 0, 2}}) {
        SCOPED_TRACE(testing::PrintToString(c.lines));
        // A count of -1 and an empty [files] section leave the settings as the only thing under
        // test.
        std::vector<std::string> file = {"[general]", "app=Quorvane", "version=7.0.6", "count=-1"};
        file.insert(file.end(), c.lines.begin(), c.lines.end());
        file.push_back("[files]");
        ASSERT_TRUE(ReadText(CrLfLines(file)));
        EXPECT_EQ(ws.settings.temporaryNames, c.temporaryNames);
        EXPECT_EQ(ws.settings.verify, c.verify);
        EXPECT_EQ(ws.settings.maxRemovals, c.maxRemovals);
        // In the fourth and fifth fields of trouble, "tempnames=x" reads as off without a note, so
        // only the verification and the cap add to the two notes.
        EXPECT_EQ(ws.settingNotes.size(), c.notes);
        // Finds the cap line that a save must keep. A cap of 0 equals no cap and is not written,
        // while "-3" and "5x" read as 0 but have to survive as text.
        const auto capLine = std::ranges::find_if(c.lines, [](const std::string& line) {
            return line.starts_with("maxremove=") && line != "maxremove=0";
        });

        // Saves to another file than the one read, so the text checked below comes from the save
        // alone.
        ws.settings.projectPath = folder.file("saved.qvn");
        ASSERT_TRUE(WriteProject(ws));
        const std::string saved = test::ReadWholeFile(ws.settings.projectPath);
        EXPECT_EQ(saved.find("tempnames=1\r\n") != std::string::npos, c.temporaryNames);
        EXPECT_EQ(saved.find("verify=") != std::string::npos, c.verify != V::Off);
        EXPECT_EQ(saved.find("maxremove=") != std::string::npos, capLine != c.lines.end());
        if (capLine != c.lines.end()) {
            EXPECT_NE(saved.find("\r\n" + *capLine + "\r\n"), std::string::npos) << "kept as written";
        }
        // The saved file has to give the same settings once more, the unreadable cap included.
        ASSERT_TRUE(ReadFile(ws.settings.projectPath));
        EXPECT_EQ(ws.settings.temporaryNames, c.temporaryNames);
        EXPECT_EQ(ws.settings.verify, c.verify);
        EXPECT_EQ(ws.settings.maxRemovals, c.maxRemovals);
    }
}

TEST_F(ProjectFile, ReadsTheOlderLayout)
{
    ASSERT_TRUE(ReadFile(QVN_TEST_FIXTURES "/projects/older_layout.qvn"));
    // Times are taken as written, without a time zone; current-layout lines, impossible dates and
    // lower-case hexadecimal do not fit this layout.
    EXPECT_EQ(Entries(ws.table),
              (std::vector<FileEntry>{
                  Entry(FileStatus::Modified, -1, -1, 29316075, 617916800, -1, "images"),
                  Entry(FileStatus::Unchanged, 0, 1234, 29575730, 1984673920, 0x1A2B3C4D, "index.htm"),
              }));
    EXPECT_EQ(ws.settings.password, "secret");
    EXPECT_EQ(ws.settings.localFolder, "/srv/web");
    EXPECT_EQ(ws.settings.remoteFolder, "site/");
    EXPECT_NE(std::find(screen.statusTexts.begin(), screen.statusTexts.end(), "Open... 100%"),
              screen.statusTexts.end());
}

TEST_F(ProjectFile, OlderLayoutWithoutVersionAndItsFolderLine)
{
    // An older line has five fields: status, one size, a date as text, CRC and name. Without a
    // version key this layout is assumed, so the second line, though inside the count, has no date
    // where one is due and is dropped.
    ASSERT_TRUE(
        ReadText(CrLfLines({"[general]", "count=1", "[files]", "0=1;-1;2003-07-14 18:05:09;FFFFFFFF;pics",
                            "1=1;0;1;29575713;-1295849344;1A2B3C4D;current.htm"})));
    ASSERT_EQ(ws.table.count(), 1);
    // The time counts steps of 100 nanoseconds from the year 1601. 2003-07-14 18:05:09 is
    // 12702679509 seconds, so 127026795090000000 steps, which split into 29575730 times 4294967296
    // plus 1984673920.
    EXPECT_EQ(ws.table.entries[0], Entry(FileStatus::Modified, -1, -1, 29575730, 1984673920, -1, "pics"));
}

TEST_F(ProjectFile, SkipsBadAndUnsafeLines)
{
    ASSERT_TRUE(ReadFile(QVN_TEST_FIXTURES "/projects/bad_lines.qvn"));
    // Listed in sorted order, so names that begin with a blank come first. The name is all that
    // follows the sixth semicolon, which is why "x;0;0;0;0;FF;y" can be a name by itself.
    EXPECT_EQ(Entries(ws.table),
              (std::vector<FileEntry>{
                  // Blanks belong to the name: a name that begins or ends in one is carried whole.
                  Entry(FileStatus::Unchanged, 0, 10, 0, 0, 255, "   "),
                  Entry(FileStatus::Unchanged, 0, 10, 0, 0, 255, "   padded name.htm   "),
                  Entry(FileStatus::Unchanged, 0, 10, 0, 0, 255, "a;b.htm"),
                  Entry(FileStatus::Unchanged, 0, 10, 0, 0, 305419896, "crc.htm"),
                  Entry(FileStatus::Unchanged, -1, -1, 0, 0, -1, "folder"),
                  Entry(FileStatus::Remove, 0, 10, 0, 0, 255, "half.htm"),
                  Entry(FileStatus::Modified, 0, 1234, 29575713, -1295849344, 0x1A2B3C4D, "images\\logo.gif"),
                  Entry(FileStatus::Removed, 0, 1, 0, 0, 255, "last.htm"),
                  Entry(FileStatus::Unchanged, 0, 10, 0, 0, 255, "no leading number.htm"),
                  Entry(FileStatus::Unchanged, 0, 10, 0, 0, 255, "x;0;0;0;0;FF;y"),
                  Entry(FileStatus::Unchanged, 0, 10, 0, 0, 0, "zero.htm"),
              }));
}

// Switches the whole process to German number formats (a decimal comma) while it lives.
class GermanLocale {
  public:
    // Asking with nullptr returns the current name without a change. The name is copied into a
    // string before the second call, which may overwrite the buffer it points to.
    GermanLocale()
        : previous_(std::setlocale(LC_ALL, nullptr)), active_(std::setlocale(LC_ALL, "de_DE.UTF-8"))
    {
    }
    ~GermanLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    // False where the locale is not installed: setlocale then returns null and leaves the process
    // as it was.
    bool active() const { return active_; }

  private:
    // Must stay declared before active_, since members are set in this order and the old name has
    // to be read before the switch.
    std::string previous_;
    bool active_;
};

// The cron run and the window may run under different locales; both must read one file alike.
TEST_F(ProjectFile, ReadsStatusFractionsAlikeInEveryLocale)
{
    // The fractions cover what differs between rounding rules: 1.5 and 2.5 both give 2, 0.5 gives
    // 0 and -0.75 gives -1. The comma line tells whether the locale changes how a number is read,
    // 1 or one and a half.
    const std::string text = CrLfLines({
        "[general]",
        "version=7.0.6",
        "count=6",
        "[files]",
        "0=1.5;0;1;0;0;FF;one and a half.htm", // rounded half to even
        "1=2.5;0;1;0;0;FF;two and a half.htm",
        "2=0.5;0;1;0;0;FF;one half.htm",
        "3=-0.75;0;1;0;0;FF;minus three quarters.htm",
        "4=1,5;0;1;0;0;FF;decimal comma.htm", // the number ends at the comma
        "5=2.49;0;1;0;0;FF;just below.htm",
        "6=0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001;"
        "0;1;0;0;FF;too small to be anything but 0.htm",
    });
    // Keyed by name, so the comparison does not depend on the sorted order of the table.
    const auto statuses = [&] {
        std::map<std::string, int> read;
        for (const auto& entry : Entries(ws.table))
            read[entry.fileName] = static_cast<int>(entry.status);
        return read;
    };
    const std::map<std::string, int> expected = {{"one and a half.htm", 2},
                                                 {"two and a half.htm", 2},
                                                 {"one half.htm", 0},
                                                 {"minus three quarters.htm", -1},
                                                 {"decimal comma.htm", 1},
                                                 {"just below.htm", 2},
                                                 {"too small to be anything but 0.htm", 0}};
    // The first read runs before the locale is switched and gives the result to match.
    ASSERT_TRUE(ReadText(text));
    EXPECT_EQ(statuses(), expected) << "C locale";

    // Lives to the end of the test, so the second read runs under it and its destructor restores
    // the old locale even when a check fails.
    const GermanLocale german;
    if (!german.active())
        GTEST_SKIP()
            << "the locale de_DE.UTF-8 is not installed (scripts/build generates it when run as root)";
    // Makes sure that a decimal comma is really in force, as the second read would prove nothing
    // without it.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ASSERT_TRUE(ReadText(text));
    EXPECT_EQ(statuses(), expected) << "de_DE.UTF-8";
}

TEST_F(ProjectFile, SkipsNamesWithControlCharacters)
{
    // The name with a zero byte is given its length, 8, because the constructor would otherwise
    // stop at that byte.
    for (const std::string& name : std::vector<std::string>{"cr\rinside.htm", "tab\t.htm",
                                                            std::string("nul\0.htm", 8), "del\x7F.htm"}) {
        // A good line follows the bad one, which shows that only the line with the control
        // character is dropped and reading goes on.
        ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\ncount=1\r\n[files]\r\n0=0;0;1;0;0;FF;" + name +
                             "\r\n1=0;0;1;0;0;FF;ok.htm\r\n"));
        EXPECT_EQ(ReadNames(), std::vector<std::string>{"ok.htm"}) << name;
    }
}

TEST_F(ProjectFile, NeverWritesAnEntryItWouldRefuseToRead)
{
    ws.settings.projectPath = folder.file("inject.qvn");
    // Written as it is, this name would end its own line and add a second one, numbered 99, that
    // leads out of the folder.
    AddEntry(ws.table, Entry(FileStatus::Modified, 0, 1, 0, 0, 0, "evil\r\n99=1;0;1;0;0;0;..\\..\\x"));
    AddEntry(ws.table, Entry(FileStatus::Modified, 0, 1, 0, 0, 0, "good.htm"));
    ASSERT_TRUE(WriteProject(ws));
    const std::string text = test::ReadWholeFile(ws.settings.projectPath);
    EXPECT_EQ(text.find("evil"), std::string::npos);
    // The good entry gets number 0 although it is second in the table, since the numbers count the
    // lines written.
    EXPECT_NE(text.find("\r\n0=1;0;1;0;0;0;good.htm\r\n"), std::string::npos);
}

TEST_F(ProjectFile, ReadsKeysInAnyCaseWithBlanksAndPlainLineFeeds)
{
    ASSERT_TRUE(ReadFile(QVN_TEST_FIXTURES "/projects/mixed_case_keys.qvn"));
    EXPECT_EQ(ws.settings.server, "ftp.example.com:2121");
    EXPECT_EQ(ws.settings.user, "web");
    EXPECT_EQ(ws.settings.password, "plain secret");
    // A Windows path counts as absolute and is kept as it stands, with no folder put in front.
    EXPECT_EQ(ws.settings.localFolder, "C:\\web");
    EXPECT_EQ(ws.settings.remoteFolder, "site/");
    EXPECT_TRUE(ws.settings.toLowerCase);
    // "Index.HTM" keeps its capitals although toLowerCase is on, and sorts first because capitals
    // come before small letters in byte order.
    EXPECT_EQ(ReadNames(), (std::vector<std::string>{"Index.HTM", "b.htm"}));
}

// A file of an older version means plain FTP; a transport this version does not know never
// falls back to sending the password in clear.
TEST_F(ProjectFile, TransportKeyAbsentMeansPlainFtpAndAnUnknownOneStaysEncrypted)
{
    struct Case {
        std::string line;
        Transport expected;
    };
    // The names are matched exactly, so "FTP" in capitals is as unknown as "quic", and both end up
    // as FTPS.
    for (const Case& c : std::vector<Case>{{"", Transport::Ftp},
                                           {"transport=ftp\r\n", Transport::Ftp},
                                           {"transport=ftps\r\n", Transport::Ftps},
                                           {"transport=ftps-implicit\r\n", Transport::FtpsImplicit},
                                           {"transport=sftp\r\n", Transport::Sftp},
                                           {"transport=FTP\r\n", Transport::Ftps},
                                           {"transport=quic\r\n", Transport::Ftps}}) {
        // Set to a transport that only the "sftp" line expects, so a value left over from before
        // the read would be noticed.
        ws.settings.transport = Transport::Sftp;
        ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\nserver=example.org\r\n" + c.line +
                             "count=-1\r\n[files]\r\n"));
        EXPECT_EQ(ws.settings.transport, c.expected) << c.line;
        EXPECT_TRUE(ws.settings.tlsPin.empty());
        EXPECT_TRUE(ws.settings.sshKey.empty());
    }
}

// One connection unless the file names a number from 1 to 8; only another number is written back.
TEST_F(ProjectFile, ConnectionsKeyReadsOneToEightAndIsWrittenOnlyWhenSet)
{
    struct Case {
        std::string line;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{"", 1},
                                           {"connections=4\r\n", 4},
                                           {"connections=8\r\n", 8},
                                           {"connections=1\r\n", 1},
                                           {"connections=9\r\n", 1},
                                           {"connections=0\r\n", 1},
                                           {"connections=-3\r\n", 1},
                                           {"connections=4x\r\n", 1},
                                           {"connections=\r\n", 1}}) {
        // The value 5 is expected by none of the cases, so a read that left the setting alone
        // would fail in each.
        ws.settings.connections = 5;
        ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\nserver=example.org\r\n" + c.line +
                             "count=-1\r\n[files]\r\n"));
        EXPECT_EQ(ws.settings.connections, c.expected) << c.line;
        ASSERT_TRUE(WriteProject(ws));
        const std::string text = test::ReadWholeFile(ws.settings.projectPath);
        const std::string written = "\r\nconnections=" + std::to_string(c.expected) + "\r\n";
        // With the default of 1 neither this line nor the key in any other form may be in the
        // file.
        EXPECT_EQ(text.find(written) != std::string::npos, c.expected != 1) << c.line;
        EXPECT_EQ(text.find("connections=") != std::string::npos, c.expected != 1) << c.line;
    }
}

// The keys for flaky hosts and for what the server keeps: each read as the file says, a value this
// version does not understand means the behaviour before the key (and says so), and a save writes
// back only what differs from that.
TEST_F(ProjectFile, HostKeysReadAsWrittenAndAbsentMeansTheOldBehaviour)
{
    // One line, a test for the setting it must give, and what a save makes of it.
    struct Case {
        std::string line;
        std::function<bool(const ProjectSettings&)> holds;
        std::string writtenBack; // empty: no such key in the saved file
        bool noted = false;      // a status line says the value was not understood
    };
    using From = ModeRule::From;
    const auto fileMode = [](From from, std::uint32_t bits) {
        // Returns a check that captures both values by copy, since it is called long after the
        // parameters are gone.
        return [=](const ProjectSettings& s) { return s.fileMode == ModeRule{from, bits}; };
    };
    // Out-of-range retries are moved to the nearest limit, so 99 becomes 10 and -2 becomes 0.
    // Modes are octal: 689 has digits that octal lacks and 17777 lies above 7777, so both fall
    // back to the server's mode with a note. A short mode is written with three digits, 7 as 007.
    const std::vector<Case> cases = {
        {"retries=3", [](const auto& s) { return s.retries == 3; }, "retries=3"},
        {"retries=0", [](const auto& s) { return s.retries == 0; }, ""},
        {"retries=99", [](const auto& s) { return s.retries == kMostRetries; }, "retries=10"},
        {"retries=-2", [](const auto& s) { return s.retries == 0; }, ""},
        {"retries=three", [](const auto& s) { return s.retries == 0; }, ""},
        {"order=live", [](const auto& s) { return s.order == UploadOrder::LiveSite; }, "order=live"},
        {"order=removals-first", [](const auto& s) { return s.order == UploadOrder::RemovalsFirst; }, ""},
        {"order=sideways", [](const auto& s) { return s.order == UploadOrder::RemovalsFirst; }, "", true},
        {"filemode=644", fileMode(From::Fixed, 0644), "filemode=644"},
        {"filemode=0640", fileMode(From::Fixed, 0640), "filemode=640"},
        {"filemode=4755", fileMode(From::Fixed, 04755), "filemode=4755"},
        {"filemode=7", fileMode(From::Fixed, 07), "filemode=007"},
        {"filemode=local", fileMode(From::Local, 0), "filemode=local"},
        {"filemode=", fileMode(From::Server, 0), ""},
        {"filemode=689", fileMode(From::Server, 0), "", true},
        {"filemode=17777", fileMode(From::Server, 0), "", true},
        {"filemode=rw-r--r--", fileMode(From::Server, 0), "", true},
        {"foldermode=755",
         [](const auto& s) {
             return s.folderMode == ModeRule{From::Fixed, 0755};
         },
         "foldermode=755"},
        {"keeptimes=1", [](const auto& s) { return s.keepTimes; }, "keeptimes=1"},
        {"keeptimes=0", [](const auto& s) { return !s.keepTimes; }, ""},
        {"ratelimit=250", [](const auto& s) { return s.rateKiB == 250; }, "ratelimit=250"},
        {"ratelimit=0", [](const auto& s) { return s.rateKiB == 0; }, ""},
        {"ratelimit=fast", [](const auto& s) { return s.rateKiB == 0; }, ""},
        {"askplan=removals", [](const auto& s) { return s.planOnlyForRemovals; }, "askplan=removals"},
        {"askplan=always", [](const auto& s) { return !s.planOnlyForRemovals; }, ""},
    };
    // All settings of this test at their defaults, which is how a file from before these keys has
    // to read.
    const auto oldBehaviour = [](const ProjectSettings& s) {
        return s.retries == 0 && s.order == UploadOrder::RemovalsFirst && s.fileMode == ModeRule{} &&
               s.folderMode == ModeRule{} && !s.keepTimes && s.rateKiB == 0 && !s.planOnlyForRemovals;
    };
    ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\ncount=-1\r\n[files]\r\n"));
    EXPECT_TRUE(oldBehaviour(ws.settings)) << "a file without the keys";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared so that a note about the line before cannot be counted for this one.
        screen.statusTexts.clear();
        ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\n" + c.line + "\r\ncount=-1\r\n[files]\r\n"));
        EXPECT_TRUE(c.holds(ws.settings));
        const std::string value = c.line.substr(c.line.find('=') + 1);
        // A note may quote the whole line or just the value in quotation marks. An empty value is
        // left out first, as it is not expected to cause a note.
        const bool noted =
            !value.empty() &&
            std::any_of(screen.statusTexts.begin(), screen.statusTexts.end(), [&](const auto& text) {
                return text.find(c.line) != std::string::npos ||
                       text.find('"' + value + '"') != std::string::npos;
            });
        EXPECT_EQ(noted, c.noted) << testing::PrintToString(screen.statusTexts);
        ws.settings.projectPath = folder.file("saved.qvn");
        ASSERT_TRUE(WriteProject(ws));
        const std::string saved = test::ReadWholeFile(ws.settings.projectPath);
        const std::string key = c.line.substr(0, c.line.find('=') + 1);
        // Where nothing should be written back, the search is for the key alone, so a default
        // written out in any form fails as well.
        if (c.writtenBack.empty())
            EXPECT_EQ(saved.find("\r\n" + key), std::string::npos) << saved;
        else
            EXPECT_NE(saved.find("\r\n" + c.writtenBack + "\r\n"), std::string::npos) << saved;
        // The same check has to hold for the file just saved: 99 retries were written as 10 and
        // still read as the limit.
        ASSERT_TRUE(ReadFile(ws.settings.projectPath));
        EXPECT_TRUE(c.holds(ws.settings)) << "read back";
    }
}

// The old log format unless the file names UTF-8; a name this version does not know keeps the
// old format and says so. Only UTF-8 is written back.
TEST_F(ProjectFile, LogEncodingKeyNamesUtf8AndIsWrittenOnlyWhenSet)
{
    struct Case {
        std::string line;
        bool utf8;
        bool told;
    };
    // The encoding's name is matched in either case. An empty value means the old format without a
    // remark, while an unknown name brings a status text.
    for (const Case& c : std::vector<Case>{{"", false, false},
                                           {"logencoding=utf-8\r\n", true, false},
                                           {"logencoding=UTF-8\r\n", true, false},
                                           {"logencoding=latin-9\r\n", false, true},
                                           {"logencoding=\r\n", false, false}}) {
        SCOPED_TRACE(c.line);
        // Starts from the opposite of what is expected, so the read itself has to set the value,
        // for an absent key too.
        ws.settings.logUtf8 = !c.utf8;
        screen.statusTexts.clear();
        ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\nserver=example.org\r\n" + c.line +
                             "count=-1\r\n[files]\r\n"));
        EXPECT_EQ(ws.settings.logUtf8, c.utf8);
        const bool told =
            std::any_of(screen.statusTexts.begin(), screen.statusTexts.end(), [](const std::string& text) {
                return text.find("log encoding") != std::string::npos;
            });
        EXPECT_EQ(told, c.told);
        ASSERT_TRUE(WriteProject(ws));
        const std::string text = test::ReadWholeFile(ws.settings.projectPath);
        EXPECT_EQ(text.find("\r\nlogencoding=utf-8\r\n") != std::string::npos, c.utf8);
        // Looks for the key alone, so that the old format is not written out under its own name
        // either.
        EXPECT_EQ(text.find("logencoding") != std::string::npos, c.utf8);
    }
}

// What the server's listing showed after an upload: a key beside the entry line, read where it is
// two numbers and belongs to a line that was read, written only where known, so a project that
// never used safe mode saves as it was.
TEST_F(ProjectFile, ServerStampsAndSafeModeReadAsWrittenAndAreWrittenOnlyWhenSet)
{
    struct Case {
        std::string lines;                // under [files]
        std::optional<ServerStamp> stamp; // of the one entry read
        std::string written;              // under [files] after the comment line
    };
    const std::string entry = "=0;0;5;0;0;0;a.html\r\n";
    // A stamp is a size and a time. It may stand before its line, and -1 is accepted for both, but
    // one number, three numbers, a word or -2 make it count as absent.
    for (const Case& c : std::vector<Case>{
             {"0" + entry, std::nullopt, "0" + entry},
             {"0" + entry + "0.server=1234;1766743200\r\n", ServerStamp{true, 1234, 1766743200},
              "0" + entry + "0.server=1234;1766743200\r\n"},
             {"0.server=-1;-1\r\n0" + entry, ServerStamp{true, -1, -1}, "0" + entry + "0.server=-1;-1\r\n"},
             {"0" + entry + "0.server=1234\r\n", std::nullopt, "0" + entry},
             {"0" + entry + "0.server=12;soon\r\n", std::nullopt, "0" + entry},
             {"0" + entry + "0.server=-2;5\r\n", std::nullopt, "0" + entry},
             {"0" + entry + "0.server=1;2;3\r\n", std::nullopt, "0" + entry},
             // The first line fails its layout: the stamps go with the lines, not with the count.
             {"0=0;broken\r\n0.server=9;9\r\n1" + entry + "1.server=5;100\r\n", ServerStamp{true, 5, 100},
              "0" + entry + "0.server=5;100\r\n"},
         }) {
        SCOPED_TRACE(c.lines);
        ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\ncount=1\r\n[files]\r\n" + c.lines));
        ASSERT_EQ(ws.table.count(), 1);
        // A stamp that was not read equals a default ServerStamp, so that one comparison covers
        // both kinds of case.
        EXPECT_EQ(ws.table.entries[0].serverStamp, c.stamp.value_or(ServerStamp{}));
        ASSERT_TRUE(WriteProject(ws));
        const std::string text = test::ReadWholeFile(ws.settings.projectPath);
        // The 10 is the length of "fileName" with its line end, so the comparison starts at the
        // first line after the comment and runs to the end of the file.
        EXPECT_EQ(text.substr(text.find("fileName\r\n") + 10), c.written);
    }
    // Only the value 1 switches safe mode on; "yes" is read as off, like an absent key.
    for (const auto& [line, on] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"safemode=1\r\n", true}, {"safemode=0\r\n", false}, {"safemode=yes\r\n", false}}) {
        SCOPED_TRACE(line);
        ws.settings.safeMode = !on;
        ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\n" + line + "count=-1\r\n[files]\r\n"));
        EXPECT_EQ(ws.settings.safeMode, on);
        ASSERT_TRUE(WriteProject(ws));
        EXPECT_EQ(test::ReadWholeFile(ws.settings.projectPath).find("safemode") != std::string::npos, on);
    }
}

// The watch's keys: read as written, a default for anything else, written only when set.
TEST_F(ProjectFile, WatchKeysReadAsWrittenAndAreWrittenOnlyWhenSet)
{
    struct Case {
        std::string lines;
        int quietMilliseconds;
        int pollSeconds;
        int maxWatchedFolders;
        std::string written; // the keys a save writes, in their order
    };
    // The quiet time is given in seconds and kept in milliseconds, so 0.5 becomes 500 and 1.25
    // becomes 1250. The defaults are 2000, 60 and 0. A quiet time of 0 is valid and written back,
    // while a poll interval of 0 falls back to 60.
    for (const Case& c : std::vector<Case>{
             {"", 2000, 60, 0, ""},
             {"quiettime=0.5\r\npollinterval=300\r\nmaxwatches=500\r\n", 500, 300, 500,
              "quiettime=0.5\r\npollinterval=300\r\nmaxwatches=500\r\n"},
             {"quiettime=2\r\npollinterval=60\r\n", 2000, 60, 0, ""},
             {"quiettime=0\r\n", 0, 60, 0, "quiettime=0\r\n"},
             {"quiettime=1.25\r\n", 1250, 60, 0, "quiettime=1.25\r\n"},
             {"quiettime=-1\r\npollinterval=0\r\nmaxwatches=-5\r\n", 2000, 60, 0, ""},
             {"quiettime=soon\r\npollinterval=1m\r\nmaxwatches=many\r\n", 2000, 60, 0, ""},
         }) {
        SCOPED_TRACE(c.lines);
        ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\nserver=example.org\r\n" + c.lines +
                             "count=-1\r\n[files]\r\n"));
        EXPECT_EQ(ws.settings.quietMilliseconds, c.quietMilliseconds);
        EXPECT_EQ(ws.settings.pollSeconds, c.pollSeconds);
        EXPECT_EQ(ws.settings.maxWatchedFolders, c.maxWatchedFolders);
        ASSERT_TRUE(WriteProject(ws));
        const std::string text = test::ReadWholeFile(ws.settings.projectPath);
        // Skips the 15 characters of "tolowercase=0" and its line end. What lies between there and
        // [files] must be the watch's keys and nothing else, so a further key written there would
        // fail the test.
        const std::size_t from = text.find("tolowercase=0\r\n") + 15;
        EXPECT_EQ(text.substr(from, text.find("[files]") - from), c.written);
    }
}

// A password from the environment: nothing of it reaches the file, and no key is made for it.
TEST_F(ProjectFile, PasswordVariableKeepsThePasswordOutOfTheFile)
{
    // Set before the file is read, because reading is when the variable's value is fetched.
    const test::ScopedEnvironment secret("QVN_TEST_SITE_PASSWORD", "from the job");
    // The file also holds a password of its own, and the variable has to win over it.
    ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\nserver=example.org\r\npassword=stale\r\n"
                         "passwordenv=QVN_TEST_SITE_PASSWORD\r\ncount=-1\r\n[files]\r\n"));
    EXPECT_EQ(ws.settings.password, "from the job");
    EXPECT_EQ(ws.settings.passwordVariable, "QVN_TEST_SITE_PASSWORD");
    ASSERT_TRUE(WriteProject(ws));
    const std::string text = test::ReadWholeFile(ws.settings.projectPath);
    EXPECT_NE(text.find("\r\npassword=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\npasswordenv=QVN_TEST_SITE_PASSWORD\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("from the job"), std::string::npos);
    EXPECT_FALSE(fs::exists(PasswordKeyPath())) << "no key for a password that is never stored";

    // Named on the command line instead: the same from then on.
    ASSERT_TRUE(ReadText("[general]\r\nversion=7.0.6\r\nserver=example.org\r\npassword=stale\r\n"
                         "count=-1\r\n[files]\r\n"));
    // The password read from the file is replaced at once, and the variable's name goes into the
    // settings, so the next save writes the name and an empty password.
    UsePasswordVariable(ws, "QVN_TEST_SITE_PASSWORD");
    EXPECT_EQ(ws.settings.password, "from the job");
    ASSERT_TRUE(WriteProject(ws));
    const std::string named = test::ReadWholeFile(ws.settings.projectPath);
    EXPECT_NE(named.find("\r\npassword=\r\n"), std::string::npos) << named;
    EXPECT_NE(named.find("\r\npasswordenv=QVN_TEST_SITE_PASSWORD\r\n"), std::string::npos) << named;

    // Hides the first value until the test ends. An empty variable gives an empty password and is
    // no reason to refuse the project.
    const test::ScopedEnvironment emptied("QVN_TEST_SITE_PASSWORD", "");
    ASSERT_TRUE(ReadFile(ws.settings.projectPath));
    EXPECT_EQ(ws.settings.password, "");
}

// Paths relative to the project file's folder follow the file wherever it is checked out; a save
// keeps them relative while they lead to the same place. Absolute ones stay exactly as before.
TEST_F(ProjectFile, RelativePathsFollowTheProjectFileAndStayRelative)
{
    struct Case {
        std::string local;      // as written in the file
        std::string resolved;   // below the project's folder, or absolute
        std::string savedLocal; // what a save writes back
    };
    const std::string here = folder.path();
    // Resolving turns backslashes into slashes and drops "./" and a final slash, but a save goes
    // back to the written form, so "./public/" returns as "./public". An empty folder stays empty
    // and does not become the project's own folder.
    for (const Case& c : std::vector<Case>{
             {"site", here + "/checkout/site", "site"},
             {"./public/", here + "/checkout/public", "./public"},
             {"..\\shared\\www", here + "/shared/www", "..\\shared\\www"},
             {"/srv/web", "/srv/web", "/srv/web"},
             {"C:\\web", "C:\\web", "C:\\web"},
             {"", "", ""},
         }) {
        SCOPED_TRACE(c.local);
        // Written anew for each case, into a folder below the temporary one so that ".." leads to
        // a place inside it.
        const std::string project =
            folder.writeFile("checkout/site.qvn", "[general]\r\nversion=7.0.6\r\nlocal=" + c.local +
                                                      "\r\nsshkey=keys/deploy\r\n"
                                                      "count=-1\r\n[files]\r\n");
        ASSERT_TRUE(ReadFile(project));
        EXPECT_EQ(ws.settings.localFolder, c.resolved);
        // The key file's path follows the same rule as the local folder.
        EXPECT_EQ(ws.settings.sshKey, here + "/checkout/keys/deploy");
        ASSERT_TRUE(WriteProject(ws));
        const std::string text = test::ReadWholeFile(project);
        EXPECT_NE(text.find("\r\nlocal=" + c.savedLocal + "\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\nsshkey=keys/deploy\r\n"), std::string::npos) << text;
    }

    // Saved elsewhere, or pointed elsewhere, the folder is written as the place it is.
    ASSERT_TRUE(ReadFile(folder.writeFile("checkout/site.qvn", "[general]\r\nversion=7.0.6\r\nlocal=site\r\n"
                                                               "count=-1\r\n[files]\r\n")));
    // From the new place "site" would mean elsewhere/site, so keeping the path relative would
    // point the project at another folder. The full path has to be written instead.
    SetProjectFile(ws, folder.file("elsewhere/site.qvn"));
    folder.makeFolder("elsewhere");
    ASSERT_TRUE(WriteProject(ws));
    EXPECT_NE(test::ReadWholeFile(folder.file("elsewhere/site.qvn"))
                  .find("\r\nlocal=" + here + "/checkout/site\r\n"),
              std::string::npos);
    ASSERT_TRUE(ReadFile(folder.file("checkout/site.qvn")));
    // A folder set by hand no longer matches the relative text from the file, so that text must
    // not come back in the save.
    ws.settings.localFolder = "/srv/other";
    ASSERT_TRUE(WriteProject(ws));
    EXPECT_NE(test::ReadWholeFile(folder.file("checkout/site.qvn")).find("\r\nlocal=/srv/other\r\n"),
              std::string::npos);
}

TEST_F(ProjectFile, CountBoundsTheLinesAndCostsNoMoreThanTheLinesPresent)
{
    struct Case {
        std::string countLine;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"count=2147483647", {"k0.htm", "k5.htm", "k6.htm"}},
        {"count=5", {"k0.htm", "k5.htm"}},
        {"count=0", {"k0.htm"}},
        {"count=-1", {}},
        {"count=-2147483648", {}},
        {"count=many", {"k0.htm", "k5.htm", "k6.htm"}},
        {"count=99999999999", {"k0.htm", "k5.htm", "k6.htm"}},
        {"", {"k0.htm", "k5.htm", "k6.htm"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(
            ReadText(CrLfLines({"[general]", "version=7.0.6", c.countLine, "[files]", "6=0;0;1;0;0;FF;k6.htm",
                                "0=0;0;1;0;0;FF;k0.htm", "5=0;0;1;0;0;FF;k5.htm", "[other]",
                                "1=0;0;1;0;0;FF;other section.htm"})));
        EXPECT_EQ(ReadNames(), c.names) << c.countLine;
    }
}

TEST_F(ProjectFile, LogLiesBesideTheProjectAndNeverOnIt)
{
    struct Case {
        std::string project;
        std::string log;
    };
    // The ending is replaced by .log, but a project that itself ends in .log gets a second one,
    // since the log would otherwise be written into the project. A bare name without folder and
    // ending gets no log path.
    const std::vector<Case> cases = {
        {folder.file("site.qvn"), folder.file("site.log")},
        {folder.file("site.log"), folder.file("site.log.log")},
        {"abcd", ""},
    };
    for (const Case& c : cases) {
        // The result is ignored, as only the log path derived from the name matters here.
        ReadFile(c.project); // missing: an empty project
        EXPECT_EQ(ws.settings.logPath, c.log) << c.project;
    }
}

TEST_F(ProjectFile, UnreadableFileOpensNothingAndIsNeverOverwritten)
{
    // Data of a project opened before, which must not remain in the window under a file that
    // failed to open.
    ws.settings.server = "old.example.com";
    AddEntry(ws.table, Entry(FileStatus::Modified, 0, 1, 0, 0, 0, "old.htm"));
    const std::string path = folder.makeFolder("folder.qvn"); // exists, but reading it fails
    EXPECT_FALSE(ReadFile(path));
    ASSERT_EQ(screen.messages.size(), 1u);
    EXPECT_EQ(screen.messages[0].title, "Quorvane");
    EXPECT_EQ(screen.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_NE(screen.messages[0].text.find(path), std::string::npos);
    EXPECT_NE(screen.messages[0].text.find("Is a directory"), std::string::npos);
    // With no path left, a later save has no file to write to and cannot replace the one that
    // could not be read.
    EXPECT_TRUE(ws.settings.projectPath.empty());
    EXPECT_TRUE(ws.settings.server.empty());
    EXPECT_EQ(ws.table.count(), 0);
    EXPECT_EQ(screen.windowTitle, CaptionSuffix());
}

// Every save ends with the line end after its [files] section; a file cut short anywhere lacks
// one or the other, and what is left of it (a local folder cut to its parent) is never opened.
TEST_F(ProjectFile, FileCutShortIsDamagedAndOpensNothing)
{
    // A local folder with a parent of the same kind: cut after "/srv/web" the line would still
    // look valid but name a larger tree.
    ws.settings.server = "ftp.example.com";
    ws.settings.localFolder = "/srv/web/site";
    ws.settings.remoteFolder = "www/";
    for (const char* name : {"index.html", "css\\site.css"})
        AddEntry(ws.table, Entry(FileStatus::Unchanged, 0, 10, 1, 2, 0x1234, name));
    ws.settings.projectPath = folder.file("whole.qvn");
    ASSERT_TRUE(WriteProject(ws));
    const std::string whole = test::ReadWholeFile(ws.settings.projectPath);
    // Gives the saved text up to where the searched text begins, plus as many of its characters as
    // asked for. With "[files]" and 4 the result ends in "[fil".
    const auto upTo = [&](const std::string& text, std::size_t more = 0) {
        return whole.substr(0, whole.find(text) + more);
    };
    struct Case {
        const char* name;
        std::string text;
        const char* told;
    };
    // The second case ends cleanly after a whole line and is caught by the absent section alone;
    // the others but the empty one stop inside a line. A last line that has its CR but not its LF
    // counts as cut, too.
    for (const Case& c : {
             Case{"inside local=", upTo("/site\r\n"), "ends inside a line"},
             Case{"after remote=", upTo("count="), "no [files] section"},
             Case{"inside [files]'s head", upTo("[files]", 4), "ends inside a line"},
             Case{"before [files]'s line end", upTo("[files]", 7), "ends inside a line"},
             Case{"inside an entry line", upTo("css\\site"), "ends inside a line"},
             Case{"after a CR of the last line", whole.substr(0, whole.size() - 1), "ends inside a line"},
             Case{"to nothing", "", "is empty"},
         }) {
        SCOPED_TRACE(c.name);
        // Cleared so that exactly one message per cut can be demanded.
        screen.messages.clear();
        const std::string path = folder.writeFile("cut.qvn", c.text);
        EXPECT_FALSE(ReadFile(path));
        ASSERT_EQ(screen.messages.size(), 1u);
        EXPECT_NE(screen.messages[0].text.find("damaged"), std::string::npos) << screen.messages[0].text;
        EXPECT_NE(screen.messages[0].text.find(c.told), std::string::npos) << screen.messages[0].text;
        EXPECT_TRUE(ws.settings.projectPath.empty()) << "no save can overwrite it";
        EXPECT_TRUE(ws.settings.localFolder.empty());
        EXPECT_EQ(ws.table.count(), 0);
        // The refused file itself stays as it was, so nothing of it is lost.
        EXPECT_EQ(test::ReadWholeFile(path), c.text);
    }
    // Cut after a whole line of [files] it is a shorter project, as a save of fewer entries is.
    screen.messages.clear();
    ASSERT_TRUE(ReadText(upTo("1=")));
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_EQ(ReadNames(), std::vector<std::string>{"index.html"});
}

TEST_F(ProjectFile, FileWithoutReadPermissionOpensNothing)
{
    const std::string locked = folder.writeFile("locked.qvn", "[general]\r\ncount=-1\r\n");
    chmod(locked.c_str(), 0);
    {
        // Root may read a file whatever its mode, so the check needs an ordinary user for as long
        // as this object lives.
        const test::UnprivilegedScope ordinaryUser(folder.path());
        EXPECT_FALSE(ReadFile(locked));
        ASSERT_FALSE(screen.messages.empty());
        EXPECT_NE(screen.messages.back().text.find("Permission denied"), std::string::npos);
        // The failed read emptied the project path, so this save fails before it touches a file.
        EXPECT_FALSE(WriteProject(ws)); // no file name left to write to
    }
    // Gives the file its permissions back, so that its contents can be compared.
    chmod(locked.c_str(), 0600);
    EXPECT_EQ(test::ReadWholeFile(locked), "[general]\r\ncount=-1\r\n");
}

TEST_F(ProjectFile, FailedSaveLeavesTheOldFileAndSaysWhy)
{
    // An ordinary file stands where the path needs a folder, which makes the save fail for root as
    // well, with "Not a directory".
    const std::string blocker = folder.writeFile("not a folder", "x");
    ws.settings.projectPath = blocker + "/site.qvn";
    ws.projectClean = false;
    EXPECT_FALSE(WriteProject(ws));
    // The flag must stay false, or the user could close the program believing the project was
    // saved.
    EXPECT_FALSE(ws.projectClean);
    EXPECT_NE(screen.statusTexts.back().find("could not be saved"), std::string::npos);
    EXPECT_NE(screen.statusTexts.back().find("Not a directory"), std::string::npos);
}

TEST_F(ProjectFile, FailedSaveInAClosedFolderLeavesTheOldFile)
{
    const std::string path = folder.writeFile("shut/site.qvn", "old contents");
    // The folder can be entered and listed but not written, so no new file can be made in it.
    chmod(folder.file("shut").c_str(), 0555);
    ws.settings.projectPath = path;
    {
        const test::UnprivilegedScope ordinaryUser(folder.path());
        EXPECT_FALSE(WriteProject(ws));
    }
    chmod(folder.file("shut").c_str(), 0700);
    EXPECT_EQ(test::ReadWholeFile(path), "old contents");
    // One entry means that the failed attempt left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.file("shut")), fs::directory_iterator()), 1);
}

TEST_F(ProjectFile, SaveNeverReplacesAFileTheUserMadeReadOnly)
{
    // Root is held to the mode as well, and an ordinary user to his own file's mode, though the
    // folder would let either rename over it.
    for (const bool asOrdinaryUser : {false, true}) {
        SCOPED_TRACE(asOrdinaryUser ? "ordinary user" : "root");
        const std::string path = folder.writeFile("kept.qvn", "old contents");
        chmod(path.c_str(), 0444);
        ws.settings.projectPath = path;
        ws.projectClean = false;
        {
            // An optional lets the second round alone give up root's rights, and the end of the
            // block returns them before the checks and the clean-up.
            std::optional<test::UnprivilegedScope> ordinaryUser;
            if (asOrdinaryUser) {
                // Changing the owner needs root, so it comes before the switch to the ordinary
                // user.
                ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0); // nobody's own file, still read-only
                ordinaryUser.emplace(folder.path());
            }
            EXPECT_FALSE(WriteProject(ws));
        }
        EXPECT_FALSE(ws.projectClean);
        EXPECT_NE(screen.statusTexts.back().find("write-protected"), std::string::npos)
            << screen.statusTexts.back();
        EXPECT_EQ(test::ReadWholeFile(path), "old contents");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The mode must be unchanged as well: lifting the write protection for the save and
        // leaving it off would fail here.
        EXPECT_EQ(info.st_mode & 07777, 0444u);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
        // Removed so that the next round starts with a new file that belongs to root again.
        chmod(path.c_str(), 0600);
        fs::remove(path);
    }
}

TEST_F(ProjectFile, SavedUnderANewNameTheLogMovesBesideIt)
{
    ws.settings.projectPath = folder.writeFile("old.qvn", "");
    // Set by hand because no project is read here, which is what would otherwise derive it.
    ws.settings.logPath = folder.file("old.log");
    WriteLog(ws, "upload start");
    const std::string renamed = folder.file("renamed.qvn");
    // Changes the project path and the log path together; from then on WriteLog goes to the new
    // file, and the old log keeps what it has.
    SetProjectFile(ws, renamed);
    EXPECT_EQ(ws.settings.projectPath, renamed);
    EXPECT_EQ(ws.settings.logPath, folder.file("renamed.log"));
    ASSERT_TRUE(WriteProject(ws));
    WriteLog(ws, "update start");
    EXPECT_EQ(test::ReadWholeFile(folder.file("renamed.log")), "update start\r\n");
    EXPECT_EQ(test::ReadWholeFile(folder.file("old.log")), "upload start\r\n");

    // The same name again keeps the log going.
    SetProjectFile(ws, renamed);
    WriteLog(ws, "update ende");
    // Both lines are there, so naming the same file again neither empties the log nor moves it.
    EXPECT_EQ(test::ReadWholeFile(folder.file("renamed.log")), "update start\r\nupdate ende\r\n");
}

TEST_F(ProjectFile, SaveKeepsPermissionsAndLinks)
{
    const std::string target = folder.writeFile("real.qvn", "old");
    chmod(target.c_str(), 0640);
    const std::string link = folder.file("link.qvn");
    // A save that renamed a new file over the link would replace the link and leave the real file
    // old, so the target has to be the one that is replaced.
    fs::create_symlink(target, link);
    ws.settings.projectPath = link;
    ASSERT_TRUE(WriteProject(ws));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(test::ReadWholeFile(target).starts_with("[general]\r\n"));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mode 0640 is neither the usual default nor that of a private temporary file, so it must
    // have been carried over from the old file.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Two entries, the link and its target, so no temporary file remained.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST_F(ProjectFile, RefusesToSaveASettingThatWouldBreakALine)
{
    ws.settings.projectPath = folder.writeFile("site.qvn", "old");
    // The line break would end the local= line early and open a [files] section of its own, so the
    // save is refused before the old file is touched.
    ws.settings.localFolder = "/srv/web\n[files]";
    EXPECT_FALSE(WriteProject(ws));
    EXPECT_NE(screen.statusTexts.back().find("local folder"), std::string::npos);
    EXPECT_EQ(test::ReadWholeFile(ws.settings.projectPath), "old");
}

TEST_F(ProjectFile, PasswordIsNeverStoredInClear)
{
    ws.settings.projectPath = folder.file("site.qvn");
    ws.settings.password = "s3cret";
    ASSERT_TRUE(WriteProject(ws));
    const std::string text = test::ReadWholeFile(ws.settings.projectPath);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    // The mark "qvn1:" in front of the value tells the reader that it is sealed and not a plain
    // password.
    EXPECT_NE(text.find("\r\npassword=qvn1:"), std::string::npos);

    // Emptied so that the password checked below can only have come from the file.
    ws.settings.password.clear();
    ASSERT_TRUE(ReadFile(ws.settings.projectPath));
    EXPECT_EQ(ws.settings.password, "s3cret");
}

TEST_F(ProjectFile, PlainPasswordOpensAndIsProtectedAtTheNextSave)
{
    // The password stands in the file without the mark, so it is taken as written until a save
    // seals it.
    const std::string path =
        folder.writeFile("plain.qvn", "[general]\r\nversion=7.0.6\r\npassword=plain pw\r\n[files]\r\n");
    ASSERT_TRUE(ReadFile(path));
    EXPECT_EQ(ws.settings.password, "plain pw");
    ASSERT_TRUE(WriteProject(ws));
    EXPECT_EQ(test::ReadWholeFile(path).find("plain pw"), std::string::npos);
    ASSERT_TRUE(ReadFile(path));
    EXPECT_EQ(ws.settings.password, "plain pw");
}

TEST_F(ProjectFile, PasswordOfAnotherKeyOpensEmptyWithANotice)
{
    ws.settings.projectPath = folder.file("site.qvn");
    ws.settings.password = "s3cret";
    ASSERT_TRUE(WriteProject(ws));

    test::TempDir otherUser;
    // Switches to an empty configuration folder, as another user on another account would have.
    // The fixture's destructor puts the original value back.
    setenv("XDG_CONFIG_HOME", otherUser.path().c_str(), 1);
    for (int attempt = 0; attempt < 2; ++attempt) { // first with no key at all, then with a key of its own
        // The project still opens, since only the password is lost and the user can type it again.
        ASSERT_TRUE(ReadFile(ws.settings.projectPath));
        EXPECT_EQ(ws.settings.password, "");
        EXPECT_NE(screen.statusTexts.back().find("password could not be decrypted"), std::string::npos);
        // Makes a key in the new folder, so the second round meets a valid key that does not
        // match, where the first had none.
        const WithReason<std::string> stored = ProtectPassword("other");
        ASSERT_TRUE(stored) << stored.error();
    }
}

TEST_F(ProjectFile, DamagedKeyStopsTheSaveAndIsKept)
{
    const std::string keyPath = PasswordKeyPath();
    // Nothing has been sealed yet in this test, so the key's folder does not exist.
    fs::create_directories(fs::path(keyPath).parent_path());
    {
        // The unnamed stream closes at the end of the statement, so the five bytes are on disk
        // before the save looks at the key.
        std::ofstream(keyPath) << "short";
    }
    ws.settings.projectPath = folder.writeFile("site.qvn", "old");
    ws.settings.password = "s3cret";
    EXPECT_FALSE(WriteProject(ws));
    EXPECT_NE(screen.statusTexts.back().find("damaged"), std::string::npos);
    // A new key in its place would make each password sealed with the old one unreadable for good,
    // so the damaged file is left for the user to restore.
    EXPECT_EQ(test::ReadWholeFile(keyPath), "short");
    EXPECT_EQ(test::ReadWholeFile(ws.settings.projectPath), "old");
}

} // namespace
} // namespace qvn
