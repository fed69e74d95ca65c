/*
 * Performs the jobs of one connection and hands what came of them to the calling thread.
 * Lane::give accepts a job, carry performs it as a login, a folder listing or a planned operation,
 * and Results queues the outcome until take picks it up. A lane with its own thread waits for jobs
 * in serve; without one, give does the work before it returns. The job slot and the ending flag
 * are shared under the lane's mutex, the queue under that of Results.
 */
#include "publish/upload_lane.h"

namespace qvn {
namespace {

// The step of one operation on one session, on whichever thread carries it.
StepResult CarryOperation(EntrySteps& steps, const PlannedOperation& operation, const Job& job)
{
    switch (operation.action) {
    case PlannedAction::Remove:
        return steps.remove(operation.entry);
    case PlannedAction::Create:
        return steps.makeFolder(operation.entry, job.local);
    case PlannedAction::Send:
        return steps.sendFile(operation.entry, job.local, job.progress);
    }
    return {};
}

} // namespace

void Results::put(JobResult result)
{
    {
        const std::lock_guard lock(mutex_);
        results_.push_back(std::move(result));
    }
    ready_.notify_one();
}

std::optional<JobResult> Results::take(std::chrono::milliseconds within)
{
    // The condition is tested before waiting and after every wake-up, so a result already queued
    // is returned at once and a spurious wake-up is not taken for one.
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, within, [&] { return !results_.empty(); }))
        return std::nullopt;
    JobResult result = std::move(results_.front());
    results_.pop_front();
    return result;
}

Lane::Lane(std::size_t number, RemoteSession& session, std::unique_ptr<RemoteSession> owned,
           UploadRules& rules, const UploadPlan& plan, const ProjectSettings& settings, Results& results,
           bool ownThread, const std::atomic<bool>& cancelled)
    : number_(number), owned_(std::move(owned)), session_(session), steps_(session_, rules), plan_(plan),
      server_(settings.server), user_(settings.user), password_(settings.password), results_(results),
      cancelled_(cancelled)
{
    if (ownThread)
        thread_ = std::thread([this] { serve(); });
}

Lane::~Lane()
{
    if (!thread_.joinable()) {
        session_.close();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        // Changed under the mutex, or serve could find the flag unset, miss the notification and
        // then wait for good, leaving join stuck.
        ending_ = true;
    }
    given_.notify_one();
    thread_.join();
}

void Lane::give(Job job)
{
    busy = true;
    if (!threaded()) {
        results_.put(carry(std::move(job)));
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        // The slot holds one job: a second one given before serve has taken this would replace it.
        next_ = std::move(job);
    }
    given_.notify_one();
}

void Lane::serve()
{
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            given_.wait(lock, [&] { return ending_ || next_; });
            // Tests the job and not ending_, so a job handed over just before the end is still
            // carried out.
            if (!next_)
                break;
            job = std::move(*next_);
            next_.reset();
        }
        // The mutex is free by now, so slow work on the server does not block give or the
        // destructor.
        results_.put(carry(std::move(job)));
    }
    session_.close();
}

JobResult Lane::carry(Job job)
{
    JobResult done{number_, std::move(job), {}, {}, {}};
    if (done.job.login) {
        if (done.job.again) {
            // Waited out in slices, so that Escape is noticed soon.
            const auto until = std::chrono::steady_clock::now() + done.job.pause;
            // The last slice is cut to what is left: a pause of 120 ms sleeps about 50, 50 and 20
            // ms.
            while (!cancelled_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    kMessageInterval, until - std::chrono::steady_clock::now()));
            session_.close();
            if (cancelled_) {
                done.loggedIn = Failed(SessionError::Cancelled);
                return done;
            }
        }
        done.loggedIn = session_.open();
        if (done.loggedIn)
            done.loggedIn = session_.connect(server_, user_, password_);
        return done;
    }
    if (done.job.folderToList) {
        done.listedSizes = SizesByListing(session_, *done.job.folderToList, done.job.filesListed);
        return done;
    }
    done.result = CarryOperation(steps_, plan_.operations[done.job.position], done.job);
    done.notes = steps_.takeNotes();
    done.sizeLeftToListing = steps_.takeSizeLeftToListing();
    // After a failed step there is no sent file for a listing to check.
    if (!done.result)
        done.sizeLeftToListing.reset();
    return done;
}

} // namespace qvn
