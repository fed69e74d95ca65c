// The progress shown during an upload and the line left at its end.
#include "publish/run_progress.h"
#include "support/test_workspace.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using namespace std::chrono_literals;

FileEntry Entry(const std::string& name, FileStatus status, std::int32_t size, bool folder = false)
{
    FileEntry entry;
    entry.status = status;
    entry.folder = folder;
    entry.size = folder ? -1 : size;
    entry.fileName = name;
    return entry;
}

// 0 img (M folder), 1 img\a.gif 4000 B, 2 index.html 6000 B, 3 old.html (X)
UploadPlan SamplePlan()
{
    FileTable table;
    for (const FileEntry& entry :
         {Entry("img", FileStatus::Modified, 0, true), Entry("img\\a.gif", FileStatus::Modified, 4000),
          Entry("index.html", FileStatus::Modified, 6000), Entry("old.html", FileStatus::Remove, 10)})
        AddEntry(table, entry);
    return PlanUpload(table);
}

TEST(UploadMeter, FollowsTheRunThroughRemovalsFoldersAndFiles)
{
    TestWorkspace tw;
    const auto start = UploadMeter::Clock::time_point{} + 100s;
    UploadMeter meter(SamplePlan(), start);
    EXPECT_EQ(meter.text(tw.language), "0 of 2 files, 0.0 B of 9.8 KB, -/s, - left");

    meter.entryStarted(3); // del old.html
    meter.entryStarted(0); // mkdir img
    EXPECT_EQ(meter.permille(), 0);
    meter.entryStarted(1);
    meter.fileBytes(1000);
    meter.setNow(start + 500ms);
    EXPECT_FALSE(meter.bytesPerSecond()) << "no speed within the first second";
    meter.fileBytes(4000);
    meter.setNow(start + 2s);
    EXPECT_EQ(meter.bytesDone(), 4000);
    EXPECT_EQ(meter.permille(), 400);
    EXPECT_DOUBLE_EQ(*meter.bytesPerSecond(), 2000.0);
    EXPECT_EQ(meter.timeLeft(), 3s);

    meter.entryStarted(2);
    EXPECT_EQ(meter.filesDone(), 1);
    meter.fileBytes(99999); // a file that grew since Update counts no more than planned
    EXPECT_EQ(meter.bytesDone(), 10000);
    meter.finish();
    EXPECT_EQ(meter.filesDone(), 2);
    EXPECT_EQ(meter.permille(), 1000);
    meter.setNow(start + 4s);
    EXPECT_EQ(meter.text(tw.language), "2 of 2 files, 9.8 KB of 9.8 KB, 2.4 KB/s, 0 s left");
}

TEST(UploadMeter, WithoutBytesCountsOperations)
{
    FileTable table;
    AddEntry(table, Entry("a", FileStatus::Remove, 0));
    AddEntry(table, Entry("b", FileStatus::Remove, 0));
    UploadMeter meter(PlanUpload(table), {});
    meter.entryStarted(1);
    EXPECT_EQ(meter.permille(), 500);
    meter.entryStarted(7); // not in the plan: nothing moves
    EXPECT_EQ(meter.permille(), 500);
    EXPECT_EQ(UploadMeter(PlanUpload(FileTable{}), {}).permille(), 1000);
}

TEST(SummaryLine, CountsSizeAndTime)
{
    TestWorkspace tw;
    UploadOutcome summary;
    summary.filesSent = 37;
    summary.removed = 1;
    summary.failures.resize(2);
    summary.bytesSent = 1258291;
    summary.elapsed = 4200ms;
    EXPECT_EQ(SummaryLine(summary, tw.language), "37 sent, 1 removed, 2 failed, 1.2 MB in 4 s");
}

} // namespace
} // namespace qvn::test
