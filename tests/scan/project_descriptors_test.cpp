// Update's checksum threads and the descriptors the project holds: its lock, its log and the project
// file itself must never outlive the command that opened them, in any thread.
#include "project/project_lock.h"
#include "scan/update_command.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/kcmp.h>
#include <set>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qvn {
namespace {

constexpr int kThreads = 8;

// A small site Update knows, with changes enough for the check pass to log while its threads run.
struct KnownSite {
    explicit KnownSite(Workspace& workspace) : ws(workspace)
    {
        ws.settings.localFolder = dir.makeFolder("site");
        ws.settings.projectPath = dir.writeFile("site.qvn", "[general]\r\n[files]\r\n");
        ws.settings.logPath = dir.file("site.log");
        for (int i = 0; i < 200; ++i)
            dir.writeFile("site/f" + std::to_string(i % 5) + "/page" + std::to_string(i), std::to_string(i));
        RunUpdateCommand(ws, 1);
    }
    // Every file changed since, so each look the threads hand over is logged.
    void changeEveryFile() const
    {
        for (int i = 0; i < 200; ++i)
            dir.writeFile("site/f" + std::to_string(i % 5) + "/page" + std::to_string(i), "changed");
    }

    Workspace& ws;
    test::TempDir dir;
};

std::string Resolved(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? resolved : path;
}

// Whether the thread uses the caller's own table of open files: what the command closes is gone
// for it too, so nothing it shows there is a copy. (A sanitizer's helper thread is one such.)
bool SharesOurTableOfOpenFiles(pid_t thread)
{
    return ::syscall(SYS_kcmp, ::gettid(), thread, KCMP_FILES, 0, 0) == 0;
}

// For every thread of this process but the calling one, the files its descriptors name in a
// table of open files of its own: none for a thread that shares the caller's.
std::vector<std::set<std::string>> FilesOfOtherThreads()
{
    std::vector<std::set<std::string>> threads;
    const std::string self = std::to_string(::gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;
        std::set<std::string>& files = threads.emplace_back();
        if (SharesOurTableOfOpenFiles(static_cast<pid_t>(std::stol(task.path().filename().string()))))
            continue;
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator(task.path() / "fd", error))
            files.insert(std::filesystem::read_symlink(fd.path(), error).string());
    }
    return threads;
}

// Counts the threads it sees while the check pass logs, and any of them that holds a project file.
class WatchingScreen : public test::FakeScreen {
  public:
    void logLineWritten(const std::string& line) override
    {
        FakeScreen::logLineWritten(line);
        if (!line.starts_with("mod "))
            return;
        for (const std::set<std::string>& files : FilesOfOtherThreads()) {
            ++threadsSeen;
            for (const std::string& held : projectFiles)
                holdersSeen += files.contains(held) ? 1 : 0;
        }
    }

    std::vector<std::string> projectFiles;
    int threadsSeen = 0;
    int holdersSeen = 0;
};

TEST(ProjectDescriptors, NoChecksumThreadHoldsTheLockTheLogOrTheProjectWhileUpdateRuns)
{
    test::TestWorkspace tw;
    WatchingScreen screen;
    Workspace ws(screen, screen, tw.language);
    const KnownSite site(ws);
    site.changeEveryFile();
    const ProjectLock lock(ws.settings.projectPath);
    ASSERT_TRUE(lock.held());
    std::filesystem::remove(ws.settings.logPath);
    for (const std::string& path : {ws.settings.projectPath, ProjectLockPath(ws.settings.projectPath)})
        if (std::filesystem::exists(path))
            screen.projectFiles.push_back(Resolved(path));
    screen.projectFiles.push_back(Resolved(site.dir.path()) + "/site.log");

    RunUpdateCommand(ws, kThreads);

    EXPECT_GE(screen.threadsSeen, kThreads) << "the check pass logged while its threads ran";
    EXPECT_EQ(screen.holdersSeen, 0);
}

// What the window does for each command: lock, run, unlock; the next command locks at once.
bool LocksAgainRightAfterEachThreadedUpdate(int rounds)
{
    test::TestWorkspace tw;
    const KnownSite site(tw.ws);
    for (int round = 0; round < rounds; ++round) {
        {
            const ProjectLock lock(tw.ws.settings.projectPath);
            if (!lock.held())
                return false;
            site.changeEveryFile();
            RunUpdateCommand(tw.ws, kThreads);
        }
        const ProjectLock next(tw.ws.settings.projectPath);
        if (!next.held())
            return false;
    }
    return true;
}

TEST(ProjectDescriptors, TheNextCommandLocksAtOnceAfterAThreadedUpdateInManyProcessesAtOnce)
{
    constexpr int kProcesses = 12;
    constexpr int kRounds = 20;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            std::_Exit(LocksAgainRightAfterEachThreadedUpdate(kRounds) ? 0 : 1);
        children.push_back(child);
    }
    int refused = 0;
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        refused += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
    }
    EXPECT_EQ(refused, 0) << "processes whose next command found the project still locked";
}

} // namespace
} // namespace qvn
