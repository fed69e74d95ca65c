// The plan shown before an upload and the summary told after it, over a scripted session.
#include "fake_ftp_session.h"
#include "publish/upload_command.h"
#include "publish/upload_plan.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

// A folder ignores the size argument and gets -1 for both size and crc32, so the 0 passed with
// folders below only fills the place before the last parameter. A file left at the default size of
// 10 shows up as "(10.0 B)" in the expected lines.
FileEntry Entry(const std::string& name, FileStatus status, std::int32_t size = 10, bool folder = false)
{
    FileEntry entry;
    entry.status = status;
    entry.folder = folder;
    entry.size = folder ? -1 : size;
    entry.crc32 = folder ? -1 : 0;
    entry.fileName = name;
    return entry;
}

// gtest builds a new fixture for each TEST_F, so entries added to the table and failures scripted
// into the session don't carry over from one test to the next.
class UploadPlanning : public testing::Test {
  protected:
    UploadPlanning()
    {
        ws.settings.logPath = dir.file("site.log");
        ws.settings.server = "ftp.example.org";
        ws.settings.user = "site";
        ws.settings.password = "secret";
        ws.settings.localFolder = "/home/me/site";
        ws.settings.remoteFolder = "www/";
        // Parents come before what they hold, and the expected orders below depend on that. Only
        // img, logo.gif and index.html lead to uploads, and old, old\a.html and robots.txt to
        // removals; same.html and gone.html must produce nothing.
        for (const FileEntry& entry :
             {Entry("img", FileStatus::Modified, 0, true), Entry("img\\logo.gif", FileStatus::Modified, 3000),
              Entry("index.html", FileStatus::Modified, 2000), Entry("old", FileStatus::Remove, 0, true),
              Entry("old\\a.html", FileStatus::Remove), Entry("robots.txt", FileStatus::Ignore),
              Entry("same.html", FileStatus::Unchanged), Entry("gone.html", FileStatus::Removed)})
            AddEntry(ws.table, entry);
    }

    // Runs the upload and gives back what it did, which the window's summary tells.
    UploadOutcome runAndSummarise()
    {
        // The count is taken before the run so that runLines holds only the lines this run adds,
        // even if the screen log was not empty.
        const std::size_t before = tw.screen.logLines.size();
        const UploadOutcome outcome = RunUploadCommand(ws, session);
        runLines = Lines(tw.screen.logLines.begin() + static_cast<long>(before), tw.screen.logLines.end());
        return outcome;
    }

    // Empty until runAndSummarise() has been called, and replaced by each call.
    Lines runLines;

    // Members are destroyed in reverse order, so dir, where the log path points, outlives the
    // workspace. ws refers into tw and therefore has to be declared after it.
    TempDir dir;
    TestWorkspace tw;
    Workspace& ws = tw.ws;
    FakeFtpSession session;
};

TEST_F(UploadPlanning, PlanCountsWhatTheRunWouldDoAndListsEveryRemovalIgnoredOnesIncluded)
{
    const UploadPlan plan = PlanUpload(ws.table);
    // Removals run backwards through the table, which puts old\a.html ahead of its folder old: an
    // FTP server will normally refuse to remove a folder that still has files in it.
    EXPECT_EQ(plan.removals, (Lines{"del   robots.txt", "del   old\\a.html", "rmdir old"}));
    EXPECT_TRUE(plan.removesAnything());
    EXPECT_EQ(plan.ignoredRemoved, 1);
    EXPECT_EQ(plan.foldersCreated, 1);
    EXPECT_EQ(plan.filesSent, 2);
    // 3000 for logo.gif plus 2000 for index.html; the -1 size of the img folder must not enter the
    // sum.
    EXPECT_EQ(plan.bytesToSend, 5000);
    Lines lines;
    for (const PlannedOperation& operation : plan.operations)
        lines.push_back(operation.logLine);
    EXPECT_EQ(lines, PlannedUploadLines(ws.table)) << "the dry run and the plan tell one story";
}

TEST_F(UploadPlanning, NothingRemovedWhenOnlyUploadsAreMarked)
{
    FileTable onlyUploads;
    AddEntry(onlyUploads, Entry("index.html", FileStatus::Modified));
    // Removed is not Remove: an entry with this status gives no operation, so removesAnything()
    // has to stay false.
    AddEntry(onlyUploads, Entry("gone.html", FileStatus::Removed));
    const UploadPlan plan = PlanUpload(onlyUploads);
    EXPECT_FALSE(plan.removesAnything());
    EXPECT_EQ(plan.filesSent, 1);
}

TEST_F(UploadPlanning, SummaryOfAClearRunCountsSentRemovedAndBytes)
{
    const UploadOutcome summary = runAndSummarise();
    EXPECT_EQ(summary.end, RunEnd::Completed);
    EXPECT_EQ(summary.filesSent, 2);
    EXPECT_EQ(summary.foldersCreated, 1);
    // The two are old\a.html and the folder old, one fewer than the three lines the plan lists as
    // removals for the same table.
    EXPECT_EQ(summary.removed, 2) << "the I entry is deleted but not counted: its status records nothing";
    EXPECT_EQ(summary.failed(), 0);
    EXPECT_EQ(summary.bytesSent, 5000);
    EXPECT_LT(summary.elapsed, milliseconds(60000));
    EXPECT_TRUE(summary.firstErrorLine().empty());
}

TEST_F(UploadPlanning, SummaryOfAFailedRunKeepsTheFirstErrorLineAsLogged)
{
    // The key keeps the backslash of the table name on the local side, while the remote side has
    // it as a slash after www/. The reply ends in a line break to show that the logged error line
    // comes out without it.
    session.failures["put /home/me/site/img\\logo.gif > www/img/logo.gif"] = {
        SessionError::ServerReply, "553 Could not create file.\r\n"};
    // logo.gif is sent before index.html, so the refused file is met first and the run goes on;
    // the dropped connection then ends it with two failures on record.
    session.failures["put /home/me/site/index.html > www/index.html"] = {SessionError::ConnectionDropped, {}};
    const UploadOutcome summary = runAndSummarise();
    EXPECT_EQ(summary.end, RunEnd::Failed) << "a dropped connection ends the run";
    EXPECT_EQ(summary.failed(), 2);
    EXPECT_EQ(summary.firstErrorLine(), "ERROR: 553 Could not create file. [wininet 12003]");
    Lines errorLines;
    for (const std::string& line : runLines)
        if (line.starts_with("ERROR: "))
            errorLines.push_back(line);
    // ASSERT rather than EXPECT, because errorLines[1] is read next and must exist.
    ASSERT_EQ(errorLines.size(), 2u);
    EXPECT_EQ(errorLines[1], "ERROR: " + summary.failures[1].text) << "the failures are those of the log";
    // The index is the position in the table: img is 0, img\logo.gif is 1.
    EXPECT_EQ(summary.failures[0].index, 1);
    EXPECT_EQ(summary.failures[0].failure->error, SessionError::ServerReply);
    EXPECT_EQ(summary.failures[1].failure->error, SessionError::ConnectionDropped);
    // Removals and the creation of img come before the failing puts, so they still count. A failed
    // put adds neither to filesSent nor to bytesSent.
    EXPECT_EQ(summary.removed, 2);
    EXPECT_EQ(summary.foldersCreated, 1);
    EXPECT_EQ(summary.filesSent, 0);
    EXPECT_EQ(summary.bytesSent, 0);
}

TEST(ShortDuration, SecondsMinutesHours)
{
    // Rounding to whole seconds comes before the split into units: 59499 gives 59 s, but 59500
    // becomes 60 seconds and so "1 min 0 s", not "60 s". From an hour up the seconds are dropped:
    // 3725000 is 1 h 2 min 5 s and reads "1 h 2 min".
    const std::pair<long, const char*> cases[] = {
        {0, "0 s"},           {499, "0 s"},          {4400, "4 s"},          {59499, "59 s"},
        {59500, "1 min 0 s"}, {125000, "2 min 5 s"}, {3600000, "1 h 0 min"}, {3725000, "1 h 2 min"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(ShortDuration(milliseconds(ms)), text) << ms;
}

// The live site's order: what is new first (a new folder and what is in it), then what replaces a
// live file, then the removals of files, and the folders last, the deepest first. The removals
// list of the plan dialog follows the same order.
TEST(LiveSiteOrder, NewThenReplacingThenFilesRemovedThenFoldersDeepestFirst)
{
    FileTable table;
    for (const FileEntry& entry :
         {Entry("gone", FileStatus::Remove, 0, true), Entry("gone\\sub", FileStatus::Remove, 0, true),
          Entry("gone\\sub\\y.html", FileStatus::Remove), Entry("gone\\x.html", FileStatus::Remove),
          Entry("img", FileStatus::Unchanged, 0, true), Entry("img\\new.gif", FileStatus::Modified),
          Entry("img\\old.gif", FileStatus::Remove), Entry("index.html", FileStatus::Modified),
          Entry("news", FileStatus::Modified, 0, true), Entry("news\\a.html", FileStatus::Modified),
          Entry("robots.txt", FileStatus::Ignore)})
        AddEntry(table, entry);
    const Lines live = PlannedUploadLines(table, UploadOrder::LiveSite);
    // news stands near the end of the table, yet it and its file move to the front because the
    // folder is created in this run. img\new.gif and index.html are both Modified in folders that
    // are not created here, and keep their table order.
    EXPECT_EQ(live,
              (Lines{"mkdir news", "put   news\\a.html (10.0 B)", "put   img\\new.gif (10.0 B)",
                     "put   index.html (10.0 B)", "del   robots.txt", "del   img\\old.gif",
                     "del   gone\\x.html", "del   gone\\sub\\y.html", "rmdir gone\\sub", "rmdir gone"}));
    EXPECT_EQ(PlanUpload(table, UploadOrder::LiveSite).removals,
              (Lines{"del   robots.txt", "del   img\\old.gif", "del   gone\\x.html",
                     "del   gone\\sub\\y.html", "rmdir gone\\sub", "rmdir gone"}));
    const Lines parts = PlannedUploadLines(table);
    // The setting only changes the order, so both lists have the same ten lines.
    ASSERT_EQ(parts.size(), live.size());
    EXPECT_EQ(parts.front(), "del   robots.txt") << "without the setting removals go first, as before";
    EXPECT_EQ(parts.back(), "put   news\\a.html (10.0 B)");
}

// A protected server path is never removed nor replaced, whatever its mark; a folder that may hold
// one is not removed. In both orders the rest of the plan is as without protection.
TEST(ProtectedPaths, AreLeftOutOfThePlanWithTheirSkipLines)
{
    FileTable table;
    for (const FileEntry& entry :
         {Entry(".htaccess", FileStatus::Modified), Entry("blog", FileStatus::Remove, 0, true),
          Entry("blog\\a.html", FileStatus::Remove), Entry("index.html", FileStatus::Modified),
          Entry("media", FileStatus::Remove, 0, true), Entry("media\\logo.gif", FileStatus::Remove),
          Entry("media\\uploads", FileStatus::Remove, 0, true),
          Entry("media\\uploads\\visitor.jpg", FileStatus::Ignore),
          Entry("stats", FileStatus::Modified, 0, true), Entry("stats\\day.html", FileStatus::Modified),
          Entry("uploads.txt", FileStatus::Remove)})
        AddEntry(table, entry);
    // The folder rules are written once with a closing slash and once without; in both cases the
    // folder itself and the file in it are skipped.
    const ServerProtection protection(ProjectRuleList("/.htaccess /media/uploads/ /stats", "protect", false));
    struct Case {
        UploadOrder order;
        Lines lines;
    };
    // Skip lines precede all operations, in two groups that follow the upload order: skipped
    // removals come first under RemovalsFirst, skipped uploads first under LiveSite. Within a
    // group, removals run backwards through the table and uploads forwards.
    const Case cases[] = {
        {UploadOrder::RemovalsFirst,
         {"skip media\\uploads\\visitor.jpg (protected)", "skip media\\uploads (protected)",
          "skip media (may hold a protected path)", "skip .htaccess (protected)", "skip stats (protected)",
          "skip stats\\day.html (protected)", "del   uploads.txt", "del   media\\logo.gif",
          "del   blog\\a.html", "rmdir blog", "put   index.html (10.0 B)"}},
        {UploadOrder::LiveSite,
         {"skip .htaccess (protected)", "skip stats (protected)", "skip stats\\day.html (protected)",
          "skip media\\uploads\\visitor.jpg (protected)", "skip media\\uploads (protected)",
          "skip media (may hold a protected path)", "put   index.html (10.0 B)", "del   uploads.txt",
          "del   media\\logo.gif", "del   blog\\a.html", "rmdir blog"}},
    };
    for (const Case& c : cases) {
        const UploadPlan plan = PlanUpload(table, c.order, protection);
        EXPECT_EQ(PlannedUploadLines(plan), c.lines);
        EXPECT_EQ(plan.protectedSkips.size(), 6u);
        EXPECT_EQ(plan.removals.size(), 4u) << "the plan dialog lists only what is removed";
        // visitor.jpg is the only Ignore entry and it is protected, so it is counted as a skip and
        // not as a removal.
        EXPECT_EQ(plan.ignoredRemoved, 0);
        // Only index.html is left to send: .htaccess and stats\day.html are skipped, as is the
        // creation of stats.
        EXPECT_EQ(plan.filesSent, 1);
        EXPECT_EQ(plan.foldersCreated, 0);
    }
}

} // namespace
} // namespace qvn::test
