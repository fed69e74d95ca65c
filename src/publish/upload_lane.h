#pragma once

#include "project/project_settings.h"
#include "publish/remote_session.h"
#include "publish/upload_plan.h"
#include "publish/upload_steps.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qvn {

// Window messages get through at least this often while a run waits.
inline constexpr auto kMessageInterval = std::chrono::milliseconds(50);

// A piece of work for one session: logging in, the plan's operation at `position`, or the listing
// of a folder for the sizes of files sent there.
struct Job {
    bool login = false;
    std::size_t position = 0;
    std::string local; // where a file to send lies on the disk
    TransferProgress progress;
    // A login again after the connection was lost: the old one is closed after this pause.
    bool again = false;
    std::chrono::milliseconds pause{0};
    std::optional<std::string> folderToList{};
    std::vector<std::string> filesListed{}; // remote paths
};

struct JobResult {
    std::size_t lane = 0;
    Job job;
    SessionResult<> loggedIn;       // of a login
    StepResult result;              // of an operation
    std::vector<std::string> notes; // what the step found out about the server, said once
    // A file sent whose size its folder's listing is to check before the entry is done.
    std::optional<std::string> sizeLeftToListing{};
    std::map<std::string, SessionResult<std::int64_t>> listedSizes{}; // of the files of a listing
};

// Where the sessions leave what they did, for the calling thread to pick up.
class Results {
  public:
    void put(JobResult result);
    // The oldest result, or none when none came within the time.
    std::optional<JobResult> take(std::chrono::milliseconds within);

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<JobResult> results_;
};

// One session of the run. Without a thread of its own it carries each job at once, on the
// calling thread; with one, it takes a job at a time and leaves the result in `results`.
class Lane {
  public:
    Lane(std::size_t number, RemoteSession& session, std::unique_ptr<RemoteSession> owned, UploadRules& rules,
         const UploadPlan& plan, const ProjectSettings& settings, Results& results, bool ownThread,
         const std::atomic<bool>& cancelled);
    // Closes the session (on its own thread, once the job in hand is done).
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    bool threaded() const { return thread_.joinable(); }
    // For the calling thread, once the lane has given back its last job.
    RemoteSession& session() { return session_; }

    void give(Job job);

    bool busy = false;   // only the calling thread reads and writes these
    bool usable = false; // logged in and not dropped
    int tries = 0;       // reconnects since this connection last got an operation done
    bool reconnecting = false;

  private:
    void serve();
    JobResult carry(Job job);

    const std::size_t number_;
    const std::unique_ptr<RemoteSession> owned_; // none for the first session: the caller owns it
    RemoteSession& session_;
    EntrySteps steps_;
    const UploadPlan& plan_;
    const std::string server_, user_, password_;
    Results& results_;
    const std::atomic<bool>& cancelled_;
    std::mutex mutex_;
    std::condition_variable given_;
    std::optional<Job> next_;
    bool ending_ = false;
    std::thread thread_; // last: starts once everything above is there
};

} // namespace qvn
