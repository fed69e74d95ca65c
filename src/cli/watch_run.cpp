#include "cli/watch_run.h"

#include "cli/unattended_run.h"
#include "local/folder_watch.h"
#include "platform/file_replacement.h"
#include "platform/path_names.h"
#include "project/project_lock.h"
#include "project/upload_journal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace qvn {
namespace {

using Clock = std::chrono::steady_clock;

// A busy project (a cron run, the window saving) is tried again after this long.
constexpr auto kBusyRetry = std::chrono::seconds(1);

std::atomic<int> stopCount{0};
int stopWriteEnd = -1;
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};

extern "C" void CountStop(int)
{
    stopCount.fetch_add(1);
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(stopWriteEnd, "x", 1);
    errno = savedErrno;
}

std::string SecondsText(std::chrono::milliseconds time)
{
    const auto count = time.count();
    std::string text = std::to_string(count / 1000);
    if (count % 1000 != 0)
        text += "." + std::to_string(count % 1000 / 100);
    return text + " s";
}

// The project's own files (project, log, lock, an upload's journal, a save's temporary) when they
// lie inside the folder: each run writes them, and their changes must not start the next.
FolderWatch::Ignored ProjectFilesIn(const ProjectSettings& settings)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(settings.localFolder, error);
    const fs::path project = fs::weakly_canonical(fs::absolute(settings.projectPath, error), error);
    const fs::path relative = project.parent_path().lexically_relative(root);
    if (relative.empty() || relative.begin()->string() == "..")
        return {};
    const std::string folder = relative == "." ? std::string() : relative.generic_string() + "/";
    const std::string projectName = project.filename().string();
    const std::string logName = fs::path(settings.logPath).filename().string();
    const std::string lockName = fs::path(ProjectLockPath(project.string())).filename().string();
    const std::string journalName = fs::path(UploadJournalPath(project.string())).filename().string();
    return [=](std::string_view path) {
        if (!path.starts_with(folder))
            return false;
        const std::string_view name = path.substr(folder.size());
        return name == projectName || name == logName || name == lockName || name == journalName ||
               IsReplacementTemporary(name, projectName);
    };
}

class Watcher {
  public:
    Watcher(Workspace& ws, std::string projectPath, UnattendedOptions options, const StopRequests& stop)
        : ws_(ws), projectPath_(std::move(projectPath)), options_(std::move(options)), stop_(stop)
    {
    }

    int run()
    {
        int status = kRunProjectBusy;
        // The watch begins before the first Update looks at the folder: what changes while the
        // first run goes on then comes as events, and no second look at the whole tree is needed.
        options_.beforeUpdate = [this] { beginWatch(); };
        while (status == kRunProjectBusy && !stopped()) {
            status = RunUnattended(ws_, projectPath_, options_);
            if (status == kRunProjectBusy)
                sleepFor(kBusyRetry);
        }
        options_.beforeUpdate = nullptr;
        if (status == kRunImpossible || stopped())
            return status;
        lastStatus_ = status;
        // From here on a run that finds nothing to do connects to nothing and saves nothing.
        options_.onlyWhenChanged = true;
        tellWatch();
        // Without events, what changed while the first run went on is caught by one more look.
        pending_ = !watch_->complete();
        lastChange_ = Clock::now();
        while (!stopped()) {
            waitForWork();
            if (stopped())
                break;
            if (due())
                runOnce();
        }
        return lastStatus_;
    }

  private:
    bool stopped() const { return stop_.count() > 0; }
    std::chrono::milliseconds quietTime() const
    {
        return std::chrono::milliseconds(ws_.settings.quietMilliseconds);
    }
    std::chrono::seconds pollInterval() const { return std::chrono::seconds(ws_.settings.pollSeconds); }

    void beginWatch()
    {
        watch_ = std::make_unique<FolderWatch>(ws_.settings.localFolder,
                                               static_cast<std::size_t>(ws_.settings.maxWatchedFolders),
                                               ProjectFilesIn(ws_.settings));
    }

    void startWatch()
    {
        beginWatch();
        tellWatch();
    }

    void tellWatch()
    {
        if (watch_->complete()) {
            TellOnStandardError("watching " + watch_->root() + " (" +
                                std::to_string(watch_->watchedFolders()) +
                                " folders): each burst of changes is uploaded " + SecondsText(quietTime()) +
                                " after the last one. Ctrl+C ends the watch after the upload under way.");
            return;
        }
        tellFallback();
    }

    void tellFallback()
    {
        TellOnStandardError("the watch cannot cover the local folder: " + watch_->shortfall() +
                            ". Instead an Update and upload run every " +
                            std::to_string(ws_.settings.pollSeconds) +
                            " s. Ctrl+C ends the watch after the upload under way.");
        nextPoll_ = Clock::now() + pollInterval();
    }

    bool due() const
    {
        const auto now = Clock::now();
        if (pending_ && now >= lastChange_ + quietTime() && now >= retryAt_)
            return true;
        return !watch_->complete() && now >= nextPoll_;
    }

    // Sleeps until a change, a stop request or the time of the next run.
    void waitForWork()
    {
        std::optional<Clock::time_point> wakeAt;
        if (pending_)
            wakeAt = std::max(lastChange_ + quietTime(), retryAt_);
        if (!watch_->complete())
            wakeAt = wakeAt ? std::min(*wakeAt, nextPoll_) : nextPoll_;
        pollfd waits[2] = {{stop_.descriptor(), POLLIN, 0}, {watch_->descriptor(), POLLIN, 0}};
        const int timeout =
            wakeAt ? static_cast<int>(std::max<long long>(
                         0, std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now()).count()))
                   : -1;
        const nfds_t count = watch_->descriptor() >= 0 ? 2 : 1;
        if (::poll(waits, count, timeout) > 0 && count == 2 && (waits[1].revents & POLLIN)) {
            const bool wasComplete = watch_->complete();
            if (watch_->takeEvents()) {
                pending_ = true;
                lastChange_ = Clock::now();
            }
            if (wasComplete && !watch_->complete())
                tellFallback();
        }
    }

    void runOnce()
    {
        const std::string watchedFolder = ws_.settings.localFolder;
        const bool polled = !watch_->complete();
        const int status = RunUnattended(ws_, projectPath_, options_);
        if (status == kRunProjectBusy) {
            pending_ = true;
            retryAt_ = Clock::now() + kBusyRetry;
            return;
        }
        pending_ = false;
        lastStatus_ = status;
        if (polled)
            nextPoll_ = Clock::now() + pollInterval();
        // The settings may have moved the folder meanwhile; a folder that went away may be back.
        if (ws_.settings.localFolder != watchedFolder ||
            (polled && std::filesystem::is_directory(watchedFolder) &&
             watch_->shortfall().ends_with("removed or moved")))
            startWatch();
    }

    void sleepFor(std::chrono::milliseconds time) const
    {
        pollfd wait = {stop_.descriptor(), POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(time.count()));
    }

    Workspace& ws_;
    std::string projectPath_;
    UnattendedOptions options_;
    const StopRequests& stop_;
    std::unique_ptr<FolderWatch> watch_;
    bool pending_ = false;
    Clock::time_point lastChange_{};
    Clock::time_point retryAt_{};
    Clock::time_point nextPoll_{};
    int lastStatus_ = kRunClean;
};

} // namespace

StopRequests::StopRequests()
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        readEnd_ = OwnedFile(ends[0]);
        writeEnd_ = OwnedFile(ends[1]);
        stopWriteEnd = writeEnd_.get();
    }
    stopCount.store(0);
    struct sigaction action {};
    action.sa_handler = CountStop;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInterrupt);
    ::sigaction(SIGTERM, &action, &previousTerminate);
}

StopRequests::~StopRequests()
{
    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    ::sigaction(SIGTERM, &previousTerminate, nullptr);
    stopWriteEnd = -1; // before the pipe closes with its owners
}

int StopRequests::count() const
{
    return stopCount.load();
}

void WatchScreen::processMessages()
{
    const int requests = stop_.count();
    if (requests == told_)
        return;
    told_ = requests;
    if (requests == 1)
        TellOnStandardError(
            "ending the watch once the run under way is done; Ctrl+C once more stops its upload now.");
    else if (cancelRequested_)
        *cancelRequested_ = true;
}

int RunWatch(Workspace& ws, const std::string& projectPath, UnattendedOptions options,
             const StopRequests& stop)
{
    return Watcher(ws, projectPath, std::move(options), stop).run();
}

} // namespace qvn
