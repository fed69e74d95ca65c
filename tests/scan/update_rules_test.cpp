// Update and the rules: what they exclude is not part of the site.
#include "local/ignore_rules.h"
#include "project/project_file.h"
#include "scan/update_command.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

class UpdateRulesTest : public ::testing::Test {
  protected:
    UpdateRulesTest()
    {
        site = dir.makeFolder("site");
        ws.settings.localFolder = site;
        ws.settings.logPath = dir.file("site.log");
        // Needed by the test that reads and writes a project file; the others work on the table in
        // memory.
        ws.settings.projectPath = dir.file("site.qvn");
    }

    // The lines between "update start" and "update ende".
    std::vector<std::string> Update()
    {
        screen.logLines.clear();
        summary = RunUpdateCommand(ws);
        std::vector<std::string> lines(screen.logLines.begin(), screen.logLines.end());
        // An assertion that returns is not possible in a function with a result, so the check is
        // repeated as a condition: front() and back() on an empty list would be undefined.
        EXPECT_GE(lines.size(), 2u);
        if (lines.size() >= 2) {
            EXPECT_TRUE(lines.front().starts_with("update start "));
            EXPECT_TRUE(lines.back().starts_with("update ende  "));
            lines.erase(lines.end() - 1);
            lines.erase(lines.begin());
        }
        return lines;
    }

    std::vector<std::string> Table() const
    {
        std::vector<std::string> lines;
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            lines.push_back(ListLine(ws.table.entries[static_cast<std::size_t>(i)]));
        return lines;
    }

    void MarkAllUnchanged()
    {
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            ws.table.entries[static_cast<std::size_t>(i)].status = FileStatus::Unchanged;
    }

    test::TempDir dir;
    std::string site;
    test::TestWorkspace workspace;
    Workspace& ws = workspace.ws;
    test::FakeScreen& screen = workspace.screen;
    UpdateSummary summary;
};

// Each case: the site's files ("/" ending a folder), the rules files in it, the project's patterns,
// and the table a first Update makes.
struct RulesCase {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> rulesFiles;
    // Patterns in the settings are separated by spaces, those in a rules file by line ends.
    std::string projectPatterns;
    // Written with "-" in the place of the status, which the test replaces by M, the mark of a new
    // entry.
    std::vector<std::string> table;
};

TEST_F(UpdateRulesTest, TakesWhatTheRulesLeaveAsGitWould)
{
    const std::vector<RulesCase> cases = {
        {"a name at any depth, a folder with all in it",
         {"a.bak", "sub/b.bak", "keep.txt", "build/out.js", "build/deep/x.js"},
         {},
         "*.bak build/",
         {"d- sub", "-- keep.txt"}},
        {"a negation takes a file back, but nothing below an excluded folder",
         {"x.log", "keep.log", "cache/keep.log", "cache/y.log"},
         {{".qvnignore", "*.log\n!keep.log\ncache/\n!cache/keep.log\n"}},
         "",
         {"-- .qvnignore", "-- keep.log"}},
        {"a nested rules file holds for its folder only, and before the project's patterns",
         {"t.tmp", "sub/t.tmp", "sub/s.txt", "sub/deeper/u.tmp", "sub/x.css", "x.css"},
         {{"sub/.qvnignore", "*.tmp\n!*.css\n"}},
         "*.css",
         {"d- sub", "d- sub\\deeper", "-- sub\\.qvnignore", "-- sub\\x.css", "-- t.tmp", "-- sub\\s.txt"}},
        {"anchored and folder-only rules",
         {"docs/", "a/docs", "a/docs.txt", "top.txt", "a/top.txt"},
         {},
         "/top.txt docs/",
         {"d- a", "-- a\\docs", "-- a\\docs.txt", "-- a\\top.txt"}},
        {"the rules file of an excluded folder is never read",
         {"skip/in.txt"},
         {{"skip/.qvnignore", "!in.txt\n"}},
         "skip/",
         {}},
    };
    for (const RulesCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so that files and rules files of one case cannot affect
        // the next.
        const test::TempDir folder;
        ws.settings.localFolder = folder.makeFolder("site");
        for (const std::string& file : c.files)
            file.ends_with('/') ? (void)folder.makeFolder("site/" + file)
                                : (void)folder.writeFile("site/" + file, "x");
        for (const auto& [path, text] : c.rulesFiles)
            folder.writeFile("site/" + path, text);
        ws.settings.excludePatterns = c.projectPatterns;
        // Without this, entries left from the case before would stay in the table, marked as gone.
        ClearTable(ws.table);
        Update();
        std::vector<std::string> expected;
        // "d- sub" becomes "dM sub": the kind is kept, the status replaced, and the rest taken
        // from the space onwards.
        for (const std::string& line : c.table)
            expected.push_back(line.substr(0, 1) + "M" + line.substr(2));
        // The order is left open, as these cases are about which entries are taken and not about
        // sorting.
        EXPECT_THAT(Table(), UnorderedElementsAreArray(expected));
    }
}

TEST_F(UpdateRulesTest, AnEntryThatBecomesExcludedLeavesWithOneLineAndTheServerIsLeftAlone)
{
    dir.writeFile("site/index.html", "i");
    dir.writeFile("site/notes.bak", "n");
    dir.writeFile("site/drafts/one.html", "1");
    Update();
    MarkAllUnchanged();
    ws.table.entries[0].status = FileStatus::Ignore; // drafts: an I mark gives way to a rule as well

    ws.settings.excludePatterns = "*.bak drafts/";
    // Each entry gets its own line, even the one below the excluded folder, which is judged from
    // the table without looking at the disk.
    EXPECT_THAT(Update(), ElementsAre("exclude drafts", "exclude drafts\\one.html", "exclude notes.bak"));
    EXPECT_THAT(Table(), ElementsAre("-- index.html"));
    EXPECT_EQ(summary.excludedEntries, 3);
    EXPECT_EQ(summary.excludedPaths, 2); // the folder (its file unseen) and notes.bak
    // Nothing is marked for the upload: what the server holds under those names stays.
    EXPECT_THAT(Update(), ElementsAre());
    // The entries left the table in the run before, so nothing remains to be reported.
    EXPECT_EQ(summary.excludedEntries, 0);
}

TEST_F(UpdateRulesTest, WithDeleteExcludedTheEntryIsRemovedFromTheServerAndNotTakenBack)
{
    dir.writeFile("site/index.html", "i");
    dir.writeFile("site/secret.env", "s");
    Update();
    MarkAllUnchanged();
    ws.settings.excludePatterns = "*.env";
    ws.settings.deleteExcluded = true;

    // The entry stays as X instead of leaving at once, because the upload needs it to know what to
    // delete. Until that has happened, each run logs it again.
    EXPECT_THAT(Update(), ElementsAre("exclude secret.env"));
    EXPECT_THAT(Table(), ElementsAre("-- index.html", "-X secret.env"));
    // Its file is still there; the check pass must not turn it back to Unchanged.
    EXPECT_THAT(Update(), ElementsAre("exclude secret.env"));
    EXPECT_THAT(Table(), ElementsAre("-- index.html", "-X secret.env"));
    // Once the upload has removed it, it leaves for good.
    ws.table.entries[1].status = FileStatus::Removed;
    EXPECT_THAT(Update(), ElementsAre());
    EXPECT_THAT(Table(), ElementsAre("-- index.html"));
}

TEST_F(UpdateRulesTest, WithNamesInLowerCaseRulesMatchWhateverTheCase)
{
    ws.settings.toLowerCase = true;
    dir.writeFile("site/Photo.PSD", "p");
    dir.writeFile("site/Assets/.qvnignore", "*.TMP\n");
    dir.writeFile("site/Assets/x.tmp", "x");
    dir.writeFile("site/Assets/Logo.png", "l");
    // The project's patterns keep the rules file itself out of the table, yet it is still obeyed:
    // its "*.TMP" is what excludes x.tmp. Case is ignored in both directions, as "*.psd" also
    // catches Photo.PSD.
    ws.settings.excludePatterns = "*.psd .qvnignore";
    Update();
    EXPECT_THAT(Table(), ElementsAre("dM assets", "-M assets\\logo.png"));
    // Stored in lower case, the entries meet the same rules on later runs.
    MarkAllUnchanged();
    EXPECT_THAT(Update(), ElementsAre());
}

TEST_F(UpdateRulesTest, ARulesFileThatCannotBeReadKeepsItsFolderOut)
{
    dir.writeFile("site/a.txt", "a");
    dir.writeFile("site/odd/b.txt", "b");
    // A named pipe cannot be read as a rules file even by root, for whom file permissions would be
    // no obstacle. Opening one plainly for reading would also hang until a writer came.
    ASSERT_EQ(::mkfifo(dir.file("site/odd/.qvnignore").c_str(), 0600), 0);
    // b.txt is harmless in itself, but with the rules unknown nobody can tell what they would
    // exclude, so neither it nor its folder is added.
    EXPECT_THAT(Update(), ElementsAre("skip odd (its .qvnignore cannot be read (not a plain file); "
                                      "nothing in the folder is taken until it can be)",
                                      "add a.txt"));
    EXPECT_THAT(Table(), ElementsAre("-M a.txt"));
}

// Watches every folder below root for opens and reads: what Update does inside them.
class OpenWatch {
  public:
    // Non-blocking, so that a read on an empty queue returns at once and ends the loop in events()
    // instead of waiting.
    explicit OpenWatch(const std::string& root) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(fd_, 0);
        watch(root);
        // Each folder is watched before it is listed, so the listing itself raises events. They
        // are read away here, or they would be blamed on Update.
        events(); // the watch's own listing of the folders
    }
    ~OpenWatch() { ::close(fd_); }

    // Events since the watch began.
    int events() const
    {
        // Reading takes the events off the queue, so a second call counts only what has come in
        // since the first.
        int count = 0;
        // Aligned because the bytes are read as inotify_event records.
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            // Records differ in length: a fixed head, then len bytes for the name. Stepping by the
            // head alone would land inside a name.
            for (char* p = buffer; p < buffer + got;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++count;
        }
        return count;
    }

  private:
    // A watch on a folder covers the folder and what lies directly in it, but nothing deeper, so
    // each subfolder gets its own. Folders created later are not watched.
    void watch(const std::string& folder)
    {
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS), 0) << folder;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_directory())
                watch(entry.path().string());
    }

    int fd_;
};

TEST_F(UpdateRulesTest, NeverOpensAnythingInAnExcludedFolder)
{
    for (int folder = 0; folder < 50; ++folder)
        for (int object = 0; object < 100; ++object)
            dir.writeFile("site/.git/objects/" + std::to_string(folder) + "/" + std::to_string(object), "o");
    for (int package = 0; package < 20; ++package)
        for (const char* file : {"package.json", "index.js", "README.md"})
            dir.writeFile("site/node_modules/p" + std::to_string(package) + "/" + file, "{}");
    dir.writeFile("site/index.html", "i");
    dir.writeFile("site/.qvnignore", "node_modules/\n");

    // First as a project that knew no rules: everything is in the table.
    ws.settings.excludePatterns = "";
    ::rename(dir.file("site/.qvnignore").c_str(), dir.file("aside").c_str());
    Update();
    MarkAllUnchanged();
    // The files alone come to 50 * 100 + 20 * 3 + 1 = 5061, and the folders are added to that, so
    // this holds only if the first run really took everything.
    ASSERT_GT(ws.table.count(), 5060);
    ::rename(dir.file("aside").c_str(), dir.file("site/.qvnignore").c_str());

    ws.settings.excludePatterns = DefaultExcludePatterns();
    // Set up after the first Update, which had to open these folders, so that only the second run
    // is measured. The default patterns keep out .git, the rules file node_modules.
    const OpenWatch gitWatch(dir.file("site/.git"));
    const OpenWatch modulesWatch(dir.file("site/node_modules"));
    const std::vector<std::string> lines = Update();
    // Not even a listing of the folder is allowed, as opening it for that would count as an event.
    EXPECT_EQ(gitWatch.events(), 0);
    EXPECT_EQ(modulesWatch.events(), 0);
    // The rules file is missing here too, since the default patterns also cover it.
    EXPECT_THAT(Table(), ElementsAre("-- index.html"));
    // One line for each entry that left and no others, so nothing was added or marked in the same
    // run.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(summary.excludedEntries));
    EXPECT_EQ(lines.front(), "exclude .git");
}

TEST_F(UpdateRulesTest, AProjectFileWithoutTheNewKeysBehavesAndSavesAsBefore)
{
    // What the defaults of a new project would keep out: a project without the key takes it all.
    dir.writeFile("site/.git/HEAD", "h");
    dir.writeFile("site/page.html~", "p");
    dir.writeFile("site/.DS_Store", "d");
    const std::string project =
        "[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=\r\nuser=\r\npassword=\r\n"
        "local=" +
        site +
        "\r\nremote=\r\ncount=-1\r\ntolowercase=0\r\n[files]\r\n"
        "; nr=status;sizeH;sizeL;dateH;dateL;crc32;fileName\r\n";
    dir.writeFile("site.qvn", project);
    // The text has no key for exclude patterns. Reading it must leave them empty and not fill in
    // the defaults, which would keep out .git.
    ASSERT_TRUE(ReadProject(ws));
    EXPECT_THAT(Update(), ElementsAre("add .git", "add .DS_Store", "add page.html~", "add .git\\HEAD"));
    ASSERT_TRUE(WriteProject(ws));
    const std::string saved = test::ReadWholeFile(ws.settings.projectPath);
    // The count key holds the index of the last entry: -1 for the empty table, 3 for the four
    // entries added. Apart from it, the part before "[files]" must be the same byte for byte, with
    // no new keys.
    EXPECT_EQ(saved.substr(0, saved.find("[files]")),
              project.substr(0, project.find("count=")) + "count=3\r\n" + "tolowercase=0\r\n");
}

} // namespace
} // namespace qvn
