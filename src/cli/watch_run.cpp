/*
 * Keeps a project uploaded by one full run, then a loop that sleeps in poll() until a file event,
 * a deadline or a stop request and starts another run when the watch says one is due. A signal
 * handler counts stop requests and writes to a pipe, which wakes the sleeping loop; the loop reads
 * the count between runs, so a run under way ends normally. The StopRequests object must outlive
 * the watch, which holds a reference to it. WatchScreen reads the same count during a run.
 */
#include "cli/watch_run.h"

#include "cli/unattended_run.h"
#include "local/site_watch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace qvn {
namespace {

using Clock = std::chrono::steady_clock;

// At file scope because a signal handler gets no object to work on. All StopRequests share this
// state, so only one may live at a time.
std::atomic<int> stopCount{0};
int stopWriteEnd = -1;
struct sigaction previousInterrupt {};
struct sigaction previousTerminate {};

extern "C" void CountStop(int)
{
    stopCount.fetch_add(1);
    // The handler may interrupt code that has yet to read errno, and write() can change it.
    const int savedErrno = errno;
    // The pipe is non-blocking, so a full one makes this fail instead of hanging the handler.
    // Nothing here reads the byte: the pipe stays readable and later waits return at once.
    [[maybe_unused]] const ssize_t written = ::write(stopWriteEnd, "x", 1);
    errno = savedErrno;
}

class Watcher {
  public:
    Watcher(Workspace& ws, std::string projectPath, UnattendedOptions options, const StopRequests& stop)
        : ws_(ws), projectPath_(std::move(projectPath)), options_(std::move(options)), stop_(stop)
    {
    }

    int run()
    {
        // Busy as the start value lets the loop begin, and is the result if a stop came before any
        // run.
        int status = kRunProjectBusy;
        // The watch begins before the first Update looks at the folder: what changes while the
        // first run goes on then comes as events, and no second look at the whole tree is needed.
        options_.beforeUpdate = [this] { watch_ = std::make_unique<SiteWatch>(ws_.settings); };
        while (status == kRunProjectBusy && !stopped()) {
            status = RunUnattended(ws_, projectPath_, options_);
            if (status == kRunProjectBusy)
                sleepFor(SiteWatch::kBusyRetry);
        }
        // Left in place, the hook would replace the watch on every later run.
        options_.beforeUpdate = nullptr;
        // Busy leaves the loop only with a stop request, so below this line watch_ is expected to
        // be set by the hook.
        if (status == kRunImpossible || stopped())
            return status;
        lastStatus_ = status;
        // From here on a run that finds nothing to do connects to nothing and saves nothing.
        options_.onlyWhenChanged = true;
        watch_->firstRunDone();
        tellWatch();
        while (!stopped()) {
            waitForWork();
            if (stopped())
                break;
            // An event may only move the deadline, so waking up does not yet mean a run.
            if (watch_->due())
                runOnce();
        }
        return lastStatus_;
    }

  private:
    bool stopped() const { return stop_.count() > 0; }

    void tellWatch()
    {
        if (watch_->complete()) {
            TellOnStandardError("watching " + watch_->folders().root() + " (" +
                                std::to_string(watch_->folders().watchedFolders()) +
                                " folders): each burst of changes is uploaded " +
                                SecondsText(watch_->quietTime()) +
                                " s after the last one. Ctrl+C ends the watch after the upload under way.");
            return;
        }
        tellFallback();
    }

    void tellFallback()
    {
        TellOnStandardError("the watch cannot cover the local folder: " + watch_->folders().shortfall() +
                            ". Instead an Update and upload run every " +
                            std::to_string(watch_->pollInterval().count()) +
                            " s. Ctrl+C ends the watch after the upload under way.");
    }

    // Sleeps until a change, a stop request or the time of the next run.
    void waitForWork()
    {
        const std::optional<SiteWatch::Clock::time_point> wakeAt = watch_->wakeAt();
        pollfd waits[2] = {{stop_.descriptor(), POLLIN, 0}, {watch_->descriptor(), POLLIN, 0}};
        // Rounded up, 0.4 ms left waits 1 ms; cut down to 0 it would spin until the deadline. A
        // past deadline gives 0, and none gives -1, which waits without limit.
        const int timeout =
            wakeAt ? static_cast<int>(std::max<long long>(
                         0, std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now()).count()))
                   : -1;
        const nfds_t count = watch_->descriptor() >= 0 ? 2 : 1;
        // A timeout gives 0 and an interrupting signal -1; both skip the events and return to the
        // loop's checks.
        if (::poll(waits, count, timeout) > 0 && count == 2 && (waits[1].revents & POLLIN) &&
            watch_->takeEvents())
            tellFallback();
    }

    void runOnce()
    {
        const int status = RunUnattended(ws_, projectPath_, options_);
        // A busy project leaves lastStatus_ alone, so the exit status stays that of a run that
        // took place.
        if (status == kRunProjectBusy) {
            watch_->projectBusy();
            return;
        }
        lastStatus_ = status;
        if (watch_->ran(ws_.settings))
            tellWatch();
    }

    void sleepFor(std::chrono::milliseconds time) const
    {
        // Waiting on the stop pipe lets a request cut the pause short.
        pollfd wait = {stop_.descriptor(), POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(time.count()));
    }

    Workspace& ws_;
    std::string projectPath_;
    UnattendedOptions options_;
    const StopRequests& stop_;
    std::unique_ptr<SiteWatch> watch_;
    int lastStatus_ = kRunClean;
};

} // namespace

StopRequests::StopRequests()
{
    int ends[2] = {-1, -1};
    // Made before the handlers are installed, so the first signal finds its pipe. If this fails,
    // requests are still counted.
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

// The old handlers return first, so no later signal reaches CountStop while the pipe closes.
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
    // Two signals between calls take the count from 0 to 2: the notice is skipped and the upload
    // is cancelled at once.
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
