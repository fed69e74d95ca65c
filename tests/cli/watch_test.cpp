// quorvane --watch against pyftpdlib on 127.0.0.1: each burst of changes is one upload, and a stop
// request leaves the project saved and unlocked.
#include "cli/unattended_run.h"
#include "cli_site.h"
#include "program_runner.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "support/test_workspace.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>

namespace qvn::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Counts the places where part begins. The search resumes one character after each hit, so
// overlapping matches count too: "aa" is found twice in "aaa", at 0 and at 1.
std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Polls the condition every 50 ms and returns true as soon as it holds. The condition is tested
// before the clock, so one that already holds succeeds even with no time allowed. The deadline is
// looked at only between tests, so a slow condition can overrun it.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds within)
{
    // The steady clock keeps the limit right when the system time is changed during a test.
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Puts the lines directly before "[files]", so they join the section that ends there. Each line
// must bring its own line break. A project text without "[files]" makes insert throw
// std::out_of_range.
void AddProjectKeys(const CliSite& site, const std::string& lines)
{
    std::string text = ReadWholeFile(site.project);
    text.insert(text.find("[files]"), lines);
    // The text was read from site.project, so this works only while that path names site.qvn in
    // site.dir.
    site.dir.writeFile("site.qvn", text);
}

// quorvane --watch on the site, its output in files; stopped by its PID at the end.
class Watch {
  public:
    // StartProgram gets its output paths from outPath() and errPath(), which read site_, so site_
    // has to be initialized before pid_.
    explicit Watch(const CliSite& site)
        : site_(site), pid_(StartProgram(QVN_PROGRAM, {"--watch", site.project}, CronEnvironment(site),
                                         outPath(), errPath()))
    {
    }
    // A failed ASSERT returns from the test before stop(), and pid_ is then still positive, so the
    // process is dealt with here. After stop() it is -1 and nothing is left to do.
    ~Watch()
    {
        if (pid_ > 0)
            WaitForExit(pid_, 0s);
    }
    // A copy would hold the same PID, and both destructors would wait for one process.
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    std::string out() const { return ReadWholeFile(outPath()); }
    std::string err() const { return ReadWholeFile(errPath()); }
    // Reads the output file afresh on each call, so the count grows while the program runs.
    std::size_t uploads() const { return Occurrences(out(), "upload start "); }
    // Both trailing spaces belong to the match: they pad the words to the width of "upload start
    // ".
    std::size_t uploadsEnded() const { return Occurrences(out(), "upload ende  "); }
    // Signals the program, gives it up to 60 s to end and returns its status. Call it once per
    // Watch, since pid_ names no process afterwards.
    int stop(int signal)
    {
        kill(pid_, signal);
        const int status = WaitForExit(pid_, 60s);
        // The PID may be reused once the process has been waited for, so the destructor must not
        // see it again.
        pid_ = -1;
        return status;
    }

  private:
    std::string outPath() const { return site_.dir.file("watch.out"); }
    std::string errPath() const { return site_.dir.file("watch.err"); }
    // Must stay declared before pid_, because members are initialized in this order. It is a
    // reference, so the CliSite has to outlive the Watch.
    const CliSite& site_;
    pid_t pid_;
};

// Loads the project file into a fresh workspace, so the result shows what was saved and not what a
// running program holds. Entries that share a name would collapse into one.
std::map<std::string, FileStatus> SavedStatuses(const std::string& projectPath)
{
    TestWorkspace reader;
    reader.ws.settings.projectPath = projectPath;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the map.
    EXPECT_TRUE(ReadProject(reader.ws));
    std::map<std::string, FileStatus> statuses;
    // lastIndex is the position of the last entry and not a count, hence <=. A negative one gives
    // an empty map.
    for (std::int32_t i = 0; i <= reader.ws.table.lastIndex; ++i)
        statuses[reader.ws.table.entries[static_cast<std::size_t>(i)].fileName] =
            reader.ws.table.entries[static_cast<std::size_t>(i)].status;
    return statuses;
}

TEST(WatchTest, EachBurstOfChangesIsOneUploadAndAStopLeavesTheProjectSavedAndFree)
{
    CliSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);
    Watch watch(site);
    // "watching " has to come after the first upload, since the two checks that follow read the
    // count and the server's tree without waiting.
    ASSERT_TRUE(WaitUntil([&] { return watch.err().find("watching ") != std::string::npos; }, 60s))
        << watch.out() << watch.err();
    ASSERT_EQ(watch.uploads(), 1u) << "the first Update and upload";
    EXPECT_EQ(site.remoteTree(), site.localTree());

    struct Burst {
        const char* name;
        std::function<void()> change;
    };
    // Lies beside site/ in the same temporary folder, so a plain rename can carry a folder across
    // the border of the site.
    const std::string outside = site.dir.makeFolder("outside");
    // The order matters: the folder moved out is the one moved in just before, and the count of
    // saved entries at the end rests on all five changes.
    const std::vector<Burst> bursts = {
        {"an editor saves through a temporary name and a rename",
         [&] {
             site.dir.writeFile("site/.index.html.swp", "<h1>Bakery, now with bread</h1>\n");
             fs::rename(site.dir.file("site/.index.html.swp"), site.dir.file("site/index.html"));
         }},
        {"a build writes 1,000 files",
         [&] {
             for (int i = 0; i < 1000; ++i)
                 site.dir.writeFile("site/assets/chunk" + std::to_string(i) + ".js",
                                    "export default " + std::to_string(i) + ";\n");
         }},
        {"a folder is moved in",
         [&] {
             // The file is written before the move, so only the folder itself appears in site/,
             // and its content has to be found from that.
             site.dir.writeFile("outside/menu/today.html", "<p>Rye</p>\n");
             fs::rename(site.dir.file("outside/menu"), site.dir.file("site/menu"));
         }},
        {"a folder is moved out and changed there",
         [&] {
             // later.html is written once the folder has left site/, so it must not turn up on the
             // server.
             fs::rename(site.dir.file("site/menu"), site.dir.file("outside/menu"));
             site.dir.writeFile("outside/menu/later.html", "<p>not on the site</p>\n");
         }},
        {"a folder is deleted", [&] { fs::remove_all(site.dir.file("site/blog")); }},
    };
    // Starts at the first upload and grows by one per burst, so the five bursts expect 2 to 6.
    std::size_t uploads = 1;
    for (const Burst& burst : bursts) {
        SCOPED_TRACE(burst.name);
        burst.change();
        ++uploads;
        // Waits with >= so that an upload too many does not use up the time here. The exact count
        // after the pause catches it.
        EXPECT_TRUE(WaitUntil(
            [&] { return watch.uploadsEnded() >= uploads && site.remoteTree() == site.localTree(); }, 60s))
            << watch.out() << watch.err();
        // Longer than the quiet time: a burst taken as two would show its second upload by now.
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(watch.uploads(), uploads) << watch.out();
        EXPECT_EQ(site.remoteTree(), site.localTree());
    }

    EXPECT_EQ(watch.stop(SIGTERM), kRunClean) << watch.err();
    const ProjectLock lock(site.project);
    EXPECT_TRUE(lock.held()) << "the lock is free once the watch has ended";
    const auto statuses = SavedStatuses(site.project);
    // Folders have entries of their own: index.html is 1, css and its file 2, assets 1 and its
    // files 1,000, together 1,004. The blog and menu folders are gone and must have left no entry.
    EXPECT_EQ(statuses.size(), 1004u) << "index.html, css with its file, assets with its 1,000";
    for (const auto& [name, status] : statuses)
        EXPECT_EQ(status, FileStatus::Unchanged) << name;
}

// The first upload takes a second at the project's rate limit; a save made while it goes on, after
// its Update has looked, must still reach the server, without any look at the whole tree that
// nothing asked for.
TEST(WatchTest, ASaveDuringTheFirstUploadIsUploadedAfterIt)
{
    CliSite site;
    // These 98,304 bytes keep the rate-limited upload going long enough for the save below to fall
    // within it.
    site.dir.writeFile("site/photo.jpg", std::string(96 * 1024, 'p'));
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server, "ratelimit=64\r\nquiettime=0.2\r\n");
    Watch watch(site);
    // Waits for the start line and not for "watching ", so that the save is made while the upload
    // runs.
    ASSERT_TRUE(WaitUntil([&] { return watch.uploads() == 1; }, 60s)) << watch.out() << watch.err();
    site.dir.writeFile("site/index.html", "<h1>Bakery, open on Sundays</h1>\n");
    // Guards the premise. The count is read after the write, so zero proves that the save came
    // before the upload ended.
    ASSERT_EQ(watch.uploadsEnded(), 0u) << "the save came after the first upload: " << watch.out();

    EXPECT_TRUE(WaitUntil([&] { return site.remoteTree() == site.localTree(); }, 60s)) << watch.out();
    // The trees can match before the end line is written, so the end of the second upload is
    // awaited separately.
    EXPECT_TRUE(WaitUntil([&] { return watch.uploadsEnded() == 2; }, 60s)) << watch.out();
    EXPECT_EQ(watch.stop(SIGTERM), kRunClean) << watch.err();
    // Counted once the program has ended, when no third upload can start any more.
    EXPECT_EQ(watch.uploads(), 2u) << watch.out();
}

// With two watches allowed for four folders the program has to fall back on updates at an
// interval, here 1 s.
TEST(WatchTest, AWatchThatCannotCoverTheFolderSaysSoOnceAndUpdatesAtItsInterval)
{
    CliSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);
    // The site has four folders: site, css, blog and blog/2024.
    AddProjectKeys(site, "maxwatches=2\r\npollinterval=1\r\n");
    Watch watch(site);
    ASSERT_TRUE(WaitUntil([&] { return watch.err().find("cannot cover") != std::string::npos; }, 60s))
        << watch.out() << watch.err();
    EXPECT_NE(watch.err().find("the project's cap on watched folders (maxwatches)"), std::string::npos)
        << watch.err();
    EXPECT_NE(watch.err().find("run every 1 s"), std::string::npos) << watch.err();

    // Changes the deepest folder of the site.
    site.dir.writeFile("site/blog/2024/opening.html", "<p>The oven is hot.</p>\n");
    EXPECT_TRUE(WaitUntil([&] { return site.remoteTree() == site.localTree(); }, 60s)) << watch.out();
    EXPECT_EQ(watch.stop(SIGINT), kRunClean) << watch.err();
    // Counted after the stop, with at least one interval update done, so a message repeated at
    // each round would show.
    EXPECT_EQ(Occurrences(watch.err(), "cannot cover"), 1u) << "said once";
}

TEST(WatchTest, AWatchWaitsItsTurnWhileAnotherRunHoldsTheProject)
{
    CliSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);
    // The optional lets reset() release the lock in the middle of the test, while the watch is
    // waiting.
    std::optional<ProjectLock> otherRun(std::in_place, site.project);
    ASSERT_TRUE(otherRun->held());
    Watch watch(site);
    // That nothing happens can only be shown by waiting a fixed time. A watch that ignored the
    // lock would have begun its upload by now.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(watch.uploads(), 0u);
    EXPECT_TRUE(site.remoteTree().empty());
    otherRun.reset();
    EXPECT_TRUE(WaitUntil([&] { return watch.uploadsEnded() == 1; }, 60s)) << watch.out() << watch.err();
    EXPECT_EQ(site.remoteTree(), site.localTree());
    EXPECT_EQ(watch.stop(SIGTERM), kRunClean);
}

TEST(WatchTest, AProjectThatCannotRunEndsTheWatchAtOnce)
{
    CliSite site;
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), "");
    // RunProgram and not Watch, because the program has to end by itself, without a signal.
    const ProgramRun result =
        RunProgram(QVN_PROGRAM, {"--watch", site.project}, CronEnvironment(site), site.dir);
    EXPECT_EQ(result.exitStatus, kRunImpossible);
    EXPECT_NE(result.err.find("has no saved password"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("watching"), std::string::npos) << result.err;
}

} // namespace
} // namespace qvn::test
