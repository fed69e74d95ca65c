/*
 * Runs an upload over several sessions at once. Each Connection owns a thread that carries one
 * Operation at a time and puts an Outcome into a shared queue; ParallelRun, on the calling thread,
 * hands out the operations and takes the outcomes back. It logs in on one session, opens the
 * others, then runs the removals and after them the creations and sends. The threads share the
 * outcome queue, the cancel flag and the upload rules, so these must outlive them.
 */
#include "publish/parallel_upload.h"

#include "local/lowered_names.h"
#include "platform/system_info.h"
#include "project/activity_log.h"
#include "publish/ftp_error_text.h"
#include "publish/upload_command.h"
#include "publish/upload_steps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace qvn {
namespace {

// The longest wait for an outcome before window messages are processed again; it also bounds how
// long a cancel raised by them goes unnoticed while waiting.
constexpr auto kMessageInterval = std::chrono::milliseconds(50);

enum class Step { Connect, Remove, Create, Send };

// The entry goes as a copy: the calling thread changes the table's statuses meanwhile.
struct Operation {
    Step step = Step::Connect;
    std::int32_t index = -1; // the table entry; none for Connect
    FileEntry entry;
    std::string local;
};

// Only one of connected and result is filled, as the operation's step decides; the other keeps its
// default.
struct Outcome {
    int connection = 0;
    Operation operation;
    SessionResult<> connected; // of a Connect
    StepResult result;         // of an entry's step
    bool renameNoteDue = false;
};

// Where the sessions' threads leave what they did, for the calling thread to pick up.
class Outcomes {
  public:
    void put(Outcome outcome)
    {
        {
            const std::lock_guard lock(mutex_);
            outcomes_.push_back(std::move(outcome));
        }
        // The lock is already released here, so the woken thread does not run straight into a held
        // mutex.
        ready_.notify_one();
    }

    std::optional<Outcome> take(std::chrono::milliseconds within)
    {
        std::unique_lock lock(mutex_);
        // The condition is tested under the lock, so an outcome put before the wait began is taken
        // at once and a spurious wake-up does not end the wait. Nothing is returned only when the
        // time ran out.
        if (!ready_.wait_for(lock, within, [&] { return !outcomes_.empty(); }))
            return std::nullopt;
        Outcome outcome = std::move(outcomes_.front());
        outcomes_.pop_front();
        return outcome;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Outcome> outcomes_;
};

// One session on its own thread, given one operation at a time.
class Connection {
  public:
    // Server, user and password are copied for the thread's own use. The session may arrive
    // already logged in, as the first one does; from here on only this thread uses it.
    Connection(int number, std::unique_ptr<RemoteSession> session, Outcomes& outcomes,
               const std::atomic<bool>& cancelled, const ProjectSettings& settings, UploadRules& rules)
        : number_(number), session_(std::move(session)), steps_(*session_, rules), outcomes_(outcomes),
          cancelled_(cancelled), server_(settings.server), user_(settings.user), password_(settings.password),
          thread_([this] { serve(); })
    {
    }

    // Closes the session on its own thread once the operation in hand is done.
    ~Connection()
    {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        given_.notify_one();
        // Waits for an operation already given, even one not yet begun. The members the thread
        // uses may be destroyed only after this.
        thread_.join();
    }

    // There is room for one operation only: a second one given before the thread took the first
    // would replace it. Callers therefore give to a new connection or to one that is not busy.
    void give(Operation operation)
    {
        {
            const std::lock_guard lock(mutex_);
            next_ = std::move(operation);
        }
        busy = true;
        given_.notify_one();
    }

    bool busy = false;   // only the calling thread reads and writes these two
    bool usable = false; // logged in and not dropped

  private:
    void serve()
    {
        while (true) {
            Operation operation;
            {
                std::unique_lock lock(mutex_);
                given_.wait(lock, [&] { return ending_ || next_; });
                // Reached without an operation only when ending_ is set. An operation given before
                // the end is still carried out and its outcome put.
                if (!next_)
                    break;
                operation = std::move(*next_);
                next_.reset();
            }
            // The outcome gets a copy because carry still reads the operation. The lock is
            // released by now, so a long transfer does not block give or the destructor.
            Outcome outcome{number_, operation, {}, {}, false};
            carry(operation, outcome);
            outcomes_.put(std::move(outcome));
        }
        session_->close();
    }

    // The same steps as one session's run: each entry aimed at the server's state.
    void carry(const Operation& operation, Outcome& outcome)
    {
        switch (operation.step) {
        case Step::Connect:
            // A failed open skips the login, and its failure is the one reported.
            outcome.connected = session_->open();
            if (outcome.connected)
                outcome.connected = session_->connect(server_, user_, password_);
            return;
        case Step::Remove:
            outcome.result = steps_.remove(operation.entry);
            return;
        case Step::Create:
            outcome.result = steps_.makeFolder(operation.entry);
            return;
        case Step::Send:
            // The byte counts are ignored; the callback serves only to stop the transfer once
            // cancelled_ is set. It reads the atomic copy because ws_.cancelRequested is changed
            // on the calling thread.
            outcome.result =
                steps_.sendFile(operation.entry, operation.local,
                                [this](std::int64_t, std::int64_t) { return !cancelled_.load(); });
            outcome.renameNoteDue = steps_.renameNoteDue();
            return;
        }
    }

    const int number_;
    const std::unique_ptr<RemoteSession> session_;
    EntrySteps steps_;
    Outcomes& outcomes_;
    const std::atomic<bool>& cancelled_;
    const std::string server_, user_, password_;
    std::mutex mutex_;
    std::condition_variable given_;
    std::optional<Operation> next_;
    bool ending_ = false;
    std::thread thread_; // last: starts once everything above is there
};

// True at any depth: "a\b\c" is inside "a". The separator test keeps "ab\c" out of "a", and a name
// is not inside itself.
bool IsInside(const std::string& name, const std::string& folder)
{
    return name.size() > folder.size() && name.starts_with(folder) && name[folder.size()] == '\\';
}

// One run, from login to disconnect. It stops in two ways: ws_.cancelRequested is passed on to the
// threads and breaks transfers off, while ended_ only keeps new operations from starting.
class ParallelRun {
  public:
    // A count of 0 or less becomes 1, and 20 becomes kMostConnections.
    ParallelRun(Workspace& ws, const SessionMaker& makeSession, int connections)
        : ws_(ws), makeSession_(makeSession), wanted_(std::clamp(connections, 1, kMostConnections)),
          lowered_(ws.settings.localFolder), rules_(ws.settings, ws.table)
    {
    }

    void run()
    {
        // Clears a cancel left from before, which would otherwise keep both passes from starting
        // anything.
        ws_.cancelRequested = false;
        writeLog("connect " + ws_.settings.server);
        if (!connectFirst())
            return;
        connectOthers();
        // A pass returns only when nothing is in flight, so the last removal is finished before
        // the first creation starts.
        removalPass();
        transferPass();
        // Passed on only now: set during a pass, it would reach cancelled_ through waitForOutcome
        // and break off the transfers of the other connections.
        if (ended_)
            ws_.cancelRequested = true; // as after the failed step of one session
        // Joins each thread, so the "disconnect" line is written after the last session has
        // closed.
        connections_.clear();           // each closes its session
        writeLog("disconnect");
    }

  private:
    // The first login decides like one session's, on this thread, where the user can be asked
    // about the server's key: no second connection to a server that refused.
    bool connectFirst()
    {
        std::unique_ptr<RemoteSession> session = makeSession_(true);
        if (const SessionResult<> opened = session->open(); !opened) {
            errorStep(opened.error());
            return false;
        }
        const ProjectSettings& settings = ws_.settings;
        if (const SessionResult<> connected =
                session->connect(settings.server, settings.user, settings.password);
            !connected) {
            errorStep(connected.error());
            writeLog("disconnect");
            session->close();
            return false;
        }
        if (const std::string channel = session->channelDescription(); !channel.empty())
            ws_.status.ShowStatus("connect " + settings.server + " (" + channel + ")");
        connections_.push_back(
            std::make_unique<Connection>(0, std::move(session), outcomes_, cancelled_, settings, rules_));
        // Set by hand, since this session has logged in already and no Connect outcome will come
        // for it.
        connections_.back()->usable = true;
        return true;
    }

    void errorStep(const SessionFailure& failure)
    {
        writeLog("ERROR: " + SessionFailureText(failure));
        // Can be set at once, unlike after a failed step: during the first login nothing is in
        // flight that it could break off.
        ws_.cancelRequested = true;
    }

    void connectOthers()
    {
        // The first connection counts towards wanted_, so with one wanted nothing is opened here.
        open(wanted_ - 1);
        std::optional<SessionFailure> refusal;
        // Expects one outcome for each connection but the first, which was given no Connect. They
        // arrive in any order, so the number in the outcome tells whose it is. Only the first
        // refusal is kept for the log.
        for (std::size_t waiting = connections_.size() - 1; waiting > 0; --waiting) {
            const Outcome outcome = waitForOutcome();
            Connection& connection = *connections_[static_cast<std::size_t>(outcome.connection)];
            connection.busy = false;
            // A refused connection stays in the list, unusable, because removing it would shift
            // the numbers of those behind it.
            connection.usable = outcome.connected.has_value();
            if (!outcome.connected && !refusal)
                refusal = outcome.connected.error();
        }
        if (refusal)
            writeLog("connections: " + std::to_string(usableCount()) + " of " + std::to_string(wanted_) +
                     ", the server refused more: " + SessionFailureText(*refusal));
    }

    void open(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The number is the connection's place in connections_, and outcomes are matched to
            // connections by it.
            const int number = static_cast<int>(connections_.size());
            connections_.push_back(std::make_unique<Connection>(number, makeSession_(false), outcomes_,
                                                                cancelled_, ws_.settings, rules_));
            // The logins run side by side, each on its own thread; usable stays false until its
            // outcome is read.
            connections_.back()->give({Step::Connect, -1, {}, {}});
        }
    }

    // Removals from the last entry down: files at once, a folder once nothing inside is pending.
    void removalPass()
    {
        std::vector<std::int32_t> order;
        for (std::int32_t i = ws_.table.lastIndex; i >= 0; --i)
            if (RemovedByUpload(entry(i)))
                order.push_back(i);
        // With folder "a" at 3 and "a\x" at 4, the order is 4, 3: "a" waits until 4 has left
        // inFlight_.
        runPass(order, [&](const FileEntry& next) {
            return !next.folder || std::none_of(inFlight_.begin(), inFlight_.end(), [&](std::int32_t i) {
                return IsInside(entry(i).fileName, next.fileName);
            });
        });
    }

    // Creations from the first entry up: anything once no folder it goes into is still being made.
    void transferPass()
    {
        std::vector<std::int32_t> order;
        for (std::int32_t i = 0; i <= ws_.table.lastIndex; ++i)
            if (SentByUpload(entry(i)))
                order.push_back(i);
        // With folder "a" at 0 and "a\x" at 1, entry 1 waits until 0 is made. Files that share a
        // finished folder go side by side.
        runPass(order, [&](const FileEntry& next) {
            return std::none_of(inFlight_.begin(), inFlight_.end(), [&](std::int32_t i) {
                return entry(i).folder && IsInside(next.fileName, entry(i).fileName);
            });
        });
    }

    // Starts the entries strictly in the given order: while the next one has to wait, none behind
    // it is tried, so the log lines keep their order. Each turn starts an entry, finishes one or
    // ends the pass.
    template <typename MayStart> void runPass(const std::vector<std::int32_t>& order, MayStart mayStart)
    {
        std::size_t next = 0;
        while (true) {
            // Worked out anew each turn, since a finished operation or a window message may have
            // stopped the run meanwhile.
            const bool starting = !ws_.cancelRequested && !ended_ && next < order.size();
            if (starting && mayStart(entry(order[next]))) {
                if (Connection* idle = idleConnection()) {
                    start(*idle, order[next++]);
                    continue;
                }
            }
            // With nothing in flight, mayStart accepts any entry and every usable connection is
            // idle, so a next entry would have started above. What remains is a run with nothing
            // more to start or no connection to start it on.
            if (inFlight_.empty() && (!starting || usableCount() == 0))
                return;
            if (!inFlight_.empty())
                finish(waitForOutcome());
        }
    }

    void start(Connection& connection, std::int32_t index)
    {
        const FileEntry& e = entry(index);
        const bool removal = RemovedByUpload(e);
        Operation operation{removal ? Step::Remove : (e.folder ? Step::Create : Step::Send), index, e, {}};
        const char* const action = removal ? (e.folder ? "rmdir " : "del ") : (e.folder ? "mkdir " : "put ");
        showProgress(index, action);
        writeLog(UploadLogLine(e));
        // Must follow writeLog, which resets it to -1.
        lastLoggedIndex_ = index;
        // The local path is looked up here and not on the session's thread, so lowered_ is used by
        // the calling thread alone.
        if (operation.step == Step::Send)
            operation.local = EntryPathOnDisk(AddPathSeparator(ws_.settings.localFolder) + e.fileName, e,
                                              ws_.settings.toLowerCase, lowered_);
        inFlight_.push_back(index);
        connection.give(std::move(operation));
    }

    // Takes outcomes of table entries only. Those of Connect carry index -1 and are used up in
    // connectOthers before the first pass.
    void finish(const Outcome& outcome)
    {
        const std::int32_t index = outcome.operation.index;
        inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), index));
        Connection& connection = *connections_[static_cast<std::size_t>(outcome.connection)];
        connection.busy = false;
        const FileEntry& e = entry(index);
        if (RemovedByUpload(e) && e.status != FileStatus::Remove)
            return; // an Ignore entry: its removal is tried, its failure not reported
        // Counts as a line in between, so if the step also failed, the entry's line is written
        // again before the error.
        if (outcome.renameNoteDue)
            writeLog(kRenameNote);
        if (outcome.result) {
            // Only success changes the status; a failed entry keeps the one it had.
            SetEntryStatus(ws_, index, RemovedByUpload(e) ? FileStatus::Removed : FileStatus::Unchanged);
            return;
        }
        // If 4 and 5 were started and 4 fails, the last line is that of 5, so the line of 4 is
        // repeated ahead of its error.
        if (lastLoggedIndex_ != index)
            writeLog(UploadLogLine(e));
        writeLog("ERROR: " + outcome.result.error().text);
        // As on one session nothing new starts; what the other connections have in hand is
        // finished, since only Escape throws work away.
        if (outcome.result.error().endsRun) {
            // idleConnection passes over it from now on.
            connection.usable = false;
            ended_ = true;
        }
    }

    // Lets window messages through while the sessions work, so that Escape reaches them.
    Outcome waitForOutcome()
    {
        while (true) {
            std::optional<Outcome> outcome = outcomes_.take(kMessageInterval);
            if (!outcome)
                ws_.screen.processMessages();
            // Copied before an outcome is returned too, so a cancel reaches the running transfers
            // at their next progress call.
            cancelled_ = ws_.cancelRequested;
            if (outcome)
                return std::move(*outcome);
        }
    }

    // The first free connection in list order; null when each is busy, refused or dropped, and the
    // pass then waits for an outcome.
    Connection* idleConnection()
    {
        for (const auto& connection : connections_)
            if (connection->usable && !connection->busy)
                return connection.get();
        return nullptr;
    }

    // Busy connections count too, since they become free again.
    int usableCount() const
    {
        return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                              [](const auto& connection) { return connection->usable; }));
    }

    void showProgress(std::int32_t index, const std::string& action)
    {
        // Entries are shown counted from one: index 0 with a lastIndex of 9 reads "(1/10)".
        const std::string prefix = ws_.language.LanguageText(Message::Uploading) + " (" +
                                   std::to_string(index + 1) + "/" + std::to_string(ws_.table.lastIndex + 1) +
                                   ") " + action;
        ws_.events.entryInProgress(index, ws_.table.count());
        ws_.status.ShowProgress(previousPercent_, currentPercent_, index, ws_.table.lastIndex, prefix);
    }

    void writeLog(const std::string& line)
    {
        WriteLog(ws_, line);
        // Any line ends an entry's claim to be the last one logged; start renews it after writing
        // the entry's line.
        lastLoggedIndex_ = -1;
    }

    // The index must lie within the table: -1 would turn into a huge position.
    const FileEntry& entry(std::int32_t index) const
    {
        return ws_.table.entries[static_cast<std::size_t>(index)];
    }

    Workspace& ws_;
    const SessionMaker& makeSession_;
    const int wanted_;
    LoweredNameFinder lowered_;
    UploadRules rules_;
    Outcomes outcomes_;
    std::atomic<bool> cancelled_ = false;
    // Members are destroyed in reverse order, so even when an exception ends the run the threads
    // are joined before the queue, the flag and the rules go.
    std::vector<std::unique_ptr<Connection>> connections_; // after what their threads use
    // Table indexes of the operations started and not yet finished; both passes decide from it
    // what may start.
    std::vector<std::int32_t> inFlight_;
    bool ended_ = false;                // a failure that ends the run on one session happened
    std::int32_t lastLoggedIndex_ = -1; // the entry whose line is the last one in the log
    int previousPercent_ = 0;
    int currentPercent_ = 0;
};

} // namespace

void UploadOnConnections(Workspace& ws, const SessionMaker& makeSession, int connections)
{
    ParallelRun(ws, makeSession, connections).run();
}

} // namespace qvn
