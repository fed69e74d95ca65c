#include "publish/upload_engine.h"

#include "local/lowered_names.h"
#include "platform/system_info.h"
#include "project/activity_log.h"
#include "publish/ftp_error_text.h"
#include "publish/listed_size_checks.h"
#include "publish/reconnect_policy.h"
#include "publish/server_copies.h"
#include "publish/server_stamps.h"
#include "publish/upload_lane.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

namespace qvn {
namespace {

FileStatus StatusAfter(PlannedAction action)
{
    return action == PlannedAction::Remove ? FileStatus::Removed : FileStatus::Unchanged;
}

const char* ActionWord(const PlannedOperation& operation)
{
    switch (operation.action) {
    case PlannedAction::Remove:
        return operation.entry.folder ? "rmdir " : "del ";
    case PlannedAction::Create:
        return "mkdir ";
    case PlannedAction::Send:
        return "put ";
    }
    return "";
}

// An ignored entry's removal is tried each run and never reported.
bool Told(const PlannedOperation& operation)
{
    return operation.action != PlannedAction::Remove || operation.entry.status == FileStatus::Remove;
}

bool IsInside(const std::string& name, const std::string& folder)
{
    return name.size() > folder.size() && name.starts_with(folder) && name[folder.size()] == '\\';
}

// Whether `next` may start while `busy` is under way: every operation of a phase before any of the
// next (removals before creations, or the live site's order), a folder removed once nothing in it
// is pending, nothing created in a folder still being made.
bool MayRunBeside(const PlannedOperation& next, const PlannedOperation& busy)
{
    if (next.phase != busy.phase)
        return false;
    const bool nextRemoves = next.action == PlannedAction::Remove;
    if (nextRemoves != (busy.action == PlannedAction::Remove))
        return false;
    if (nextRemoves)
        return !next.entry.folder || !IsInside(busy.entry.fileName, next.entry.fileName);
    return busy.action != PlannedAction::Create || !IsInside(next.entry.fileName, busy.entry.fileName);
}

class UploadEngine {
  public:
    UploadEngine(Workspace& ws, const UploadPlan& plan, const UploadSessions& sessions)
        : ws_(ws), plan_(plan), sessions_(sessions),
          wanted_(std::min<std::size_t>(
              static_cast<std::size_t>(std::clamp(sessions.connections, 1, kMostConnections)),
              std::max<std::size_t>(plan.operations.size(), 1))),
          lowered_(ws.settings.localFolder), rules_(ws.settings, ws.table), retries_(ws.settings.retries)
    {
        if (!sessions.more)
            wanted_ = 1;
    }

    UploadOutcome run()
    {
        ws_.cancelRequested = false;
        WriteLog(ws_, "connect " + ws_.settings.server);
        if (!logIn()) {
            outcome_.end = RunEnd::Failed;
            return outcome_;
        }
        if (ws_.settings.order == UploadOrder::LiveSite)
            sortNewFromReplacing(sessions_.first);
        if (ws_.settings.safeMode && !holdBackServerChanges(sessions_.first)) {
            outcome_.end = RunEnd::Failed;
            lanes_.clear();
            WriteLog(ws_, "disconnect");
            return outcome_;
        }
        FetchServerCopies(ws_, sessions_.first, plan_.serverCopies, outcome_.failures);
        openFurther();
        carryOut();
        if (ws_.settings.safeMode && !ws_.cancelRequested)
            recordServerStamps();
        outcome_.end = ws_.cancelRequested ? RunEnd::Cancelled : ended_ ? RunEnd::Failed : RunEnd::Completed;
        lanes_.clear(); // each closes its session
        WriteLog(ws_, "disconnect");
        return outcome_;
    }

  private:
    // In the live site's order a file goes with the new ones where the listing of its folder lacks
    // it: one listing for each folder that is there already. A folder that cannot be listed leaves
    // its files where they are, after the new ones, which is safe.
    void sortNewFromReplacing(RemoteSession& session)
    {
        std::map<std::string, std::optional<std::unordered_set<std::string>>> listed;
        for (PlannedOperation& operation : plan_.operations) {
            if (operation.phase != kReplacingPhase)
                continue;
            const std::string remote = RemotePath(ws_.settings.remoteFolder, operation.entry.fileName);
            const auto slash = remote.rfind('/');
            const std::string folder =
                slash == std::string::npos ? "" : remote.substr(0, slash == 0 ? 1 : slash);
            auto [names, first] = listed.try_emplace(folder);
            std::optional<std::unordered_set<std::string>>& known = names->second;
            if (first)
                if (const auto items = session.listFolder(folder); items) {
                    std::unordered_set<std::string>& held = known.emplace();
                    for (const RemoteItem& item : *items)
                        held.insert(item.name);
                }
            if (known && !known->contains(remote.substr(slash + 1)))
                operation.phase = kNewPhase;
        }
        OrderByPhase(plan_);
    }

    // Safe mode: a file changed on the server since its last upload is neither replaced nor removed.
    bool holdBackServerChanges(RemoteSession& session)
    {
        SessionResult<std::vector<ServerConflict>> conflicts =
            FindServerConflicts(session, plan_, ws_.settings.remoteFolder);
        if (!conflicts) {
            fail(-1, conflicts.error(),
                 "safe mode could not list the server's folders to see what changed there, so nothing was "
                 "changed: ");
            return false;
        }
        for (const ServerConflict& conflict : *conflicts)
            WriteLog(ws_, ConflictLine(conflict));
        HoldBack(plan_, *conflicts);
        outcome_.conflicts = std::move(*conflicts);
        return true;
    }

    // What the server's listing shows of each entry sent or made, on a connection that is free.
    void recordServerStamps()
    {
        const auto free = std::find_if(lanes_.begin(), lanes_.end(), [](const auto& l) {
            return l->usable && !l->busy && !l->reconnecting;
        });
        if (made_.empty() || free == lanes_.end())
            return;
        if (const std::size_t unrecorded =
                RecordServerStamps(ws_.table, (*free)->session(), made_, ws_.settings.remoteFolder);
            unrecorded > 0)
            WriteLog(ws_, "note: the server's listing did not show " + std::to_string(unrecorded) +
                              " of the entries just sent or made, so safe mode cannot tell a later change of "
                              "them on the server from this upload");
    }

    // The first login decides alone, on this thread, where the user can be asked about the
    // server's key: no further connection to a server that refused.
    bool logIn()
    {
        RemoteSession& session = sessions_.first;
        if (const SessionResult<> opened = session.open(); !opened) {
            fail(-1, opened.error());
            return false;
        }
        const ProjectSettings& settings = ws_.settings;
        SessionResult<> connected = session.connect(settings.server, settings.user, settings.password);
        for (int attempt = 1; !connected && attempt <= retries_ && WorthReconnecting(connected.error());
             ++attempt) {
            WriteLog(ws_, ReconnectLine(attempt, retries_, connected.error()));
            session.close();
            if (!pauseHere(ReconnectPause(attempt)))
                break;
            connected = session.open();
            if (connected)
                connected = session.connect(settings.server, settings.user, settings.password);
        }
        if (!connected) {
            fail(-1, connected.error());
            WriteLog(ws_, "disconnect");
            session.close();
            return false;
        }
        // The log's lines stay as they are; the status line says how the channel is protected.
        if (const std::string channel = session.channelDescription(); !channel.empty())
            ws_.status.ShowStatus("connect " + settings.server + " (" + channel + ")");
        addLane(session, nullptr);
        lanes_.back()->usable = true;
        return true;
    }

    void addLane(RemoteSession& session, std::unique_ptr<RemoteSession> owned)
    {
        lanes_.push_back(std::make_unique<Lane>(lanes_.size(), session, std::move(owned), rules_, plan_,
                                                ws_.settings, results_, wanted_ > 1, cancelled_));
    }

    // The further connections log in on their own threads while the first one works.
    void openFurther()
    {
        for (std::size_t i = 1; i < wanted_; ++i) {
            std::unique_ptr<RemoteSession> session = sessions_.more(false);
            RemoteSession& made = *session;
            addLane(made, std::move(session));
            ++pendingLogins_;
            lanes_.back()->give({true, 0, {}, {}});
        }
    }

    void carryOut()
    {
        sizeChecks_ =
            std::make_unique<ListedSizeChecks>(plan_, ws_.settings.remoteFolder,
                                               ws_.settings.verify == ProjectSettings::Verification::Size &&
                                                   sessions_.first.checksSizesByListing());
        while (true) {
            const bool going = !ws_.cancelRequested && !ended_;
            // A folder's listing first: its files' lines wait for it.
            if (Lane* idle = idleLane()) {
                const bool more = going && next_ < plan_.operations.size();
                if (std::optional<Job> listing =
                        sizeChecks_->takeDue(inFlight_, more ? std::optional(next_) : std::nullopt)) {
                    ++listings_;
                    idle->give(std::move(*listing));
                    continue;
                }
            }
            // An operation that lost its connection goes first, on whichever connection is free.
            if (going && !again_.empty() && mayStartNow(again_.front().position)) {
                if (Lane* idle = idleLane()) {
                    restart(*idle);
                    continue;
                }
            }
            if (going && next_ < plan_.operations.size() && mayStartNow(next_)) {
                if (Lane* idle = idleLane()) {
                    start(*idle, next_++);
                    continue;
                }
            }
            if (!going)
                failWaitingAgain();
            // A connection coming back after an entry that cost only itself has the rest to do.
            const bool rest = going && next_ < plan_.operations.size() && reconnecting_ > 0;
            if (inFlight_.empty() && pendingLogins_ == 0 && listings_ == 0 && !rest) {
                if (sizeChecks_->empty())
                    break;
                if (reconnecting_ == 0) { // and no connection free to list with
                    for (JobResult& done : sizeChecks_->failAll())
                        waiting_.emplace(done.job.position, std::move(done));
                    break;
                }
            }
            take(waitForResult());
        }
        writeInOrder();
        cancelled_ = true; // a connection still pausing to come back is needed no more
    }

    bool mayStartNow(std::size_t position) const
    {
        const PlannedOperation& next = plan_.operations[position];
        return std::all_of(inFlight_.begin(), inFlight_.end(),
                           [&](std::size_t busy) { return MayRunBeside(next, plan_.operations[busy]); });
    }

    void start(Lane& lane, std::size_t position)
    {
        inFlight_.push_back(position);
        writeInOrder();
        carry(lane, position);
    }

    // The operation again, after its connection was lost: its line is in the log already.
    void restart(Lane& lane)
    {
        const std::size_t position = again_.front().position;
        again_.pop_front();
        carry(lane, position);
    }

    void carry(Lane& lane, std::size_t position)
    {
        const PlannedOperation& operation = plan_.operations[position];
        const std::string prefix = showProgress(operation.index, ActionWord(operation));
        Job job{false, position, {}, {}};
        if (operation.action == PlannedAction::Create)
            job.local = AddPathSeparator(ws_.settings.localFolder) + operation.entry.fileName;
        if (operation.action == PlannedAction::Send) {
            job.local = EntryPathOnDisk(AddPathSeparator(ws_.settings.localFolder) + operation.entry.fileName,
                                        operation.entry, ws_.settings.toLowerCase, lowered_);
            job.progress =
                lane.threaded()
                    ? TransferProgress([this](std::int64_t, std::int64_t) { return !cancelled_.load(); })
                    : windowProgress(prefix);
        }
        lane.give(std::move(job));
    }

    void take(JobResult done)
    {
        Lane& lane = *lanes_[done.lane];
        lane.busy = false;
        if (done.job.login) {
            if (done.job.again)
                tookReconnect(lane, done.loggedIn);
            else
                tookLogin(lane, done.loggedIn);
            return;
        }
        if (done.job.folderToList) {
            tookListing(lane, done);
            return;
        }
        const std::size_t position = done.job.position;
        if (done.result) {
            lane.tries = 0; // progress: the count of reconnects in a row starts again
            filesGivenUpInARow_ = 0;
        }
        if (done.result && done.sizeLeftToListing) {
            inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), position));
            sizeChecks_->hold(std::move(done));
            return;
        }
        if (!done.result && done.result.error().endsRun && Told(plan_.operations[position])) {
            if (const SessionFailure* cause = reconnectCause(done.result.error())) {
                lane.usable = false;
                if (brokeEveryConnection(position)) {
                    // The entry, not the line: it costs only itself, and the rest goes on.
                    ++filesGivenUpInARow_;
                    lane.tries = 0;
                    inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), position));
                    waiting_.emplace(position, std::move(done));
                    writeInOrder(); // its ERROR line before the new connection's
                    reconnect(lane, *cause);
                    return;
                }
                ++connectionsBroken_[position];
                again_.push_back({position, done.result.error()}); // still in flight for the order rules
                reconnect(lane, *cause);
                writeInOrder();
                return;
            }
            // As on one session nothing new starts; what the other connections have in hand is
            // finished, since only Escape throws work away.
            lane.usable = false;
            ended_ = true;
        }
        inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), position));
        waiting_.emplace(position, std::move(done));
        writeInOrder();
    }

    // The sizes a folder's listing shows, for the files sent there; a connection lost meanwhile is
    // handled as during an operation, and its files are sent again in the next run.
    void tookListing(Lane& lane, const JobResult& done)
    {
        --listings_;
        std::optional<StepFailure> connectionLost;
        for (JobResult& checked : sizeChecks_->checked(done)) {
            if (!checked.result && checked.result.error().endsRun)
                connectionLost = checked.result.error();
            waiting_.emplace(checked.job.position, std::move(checked));
        }
        if (connectionLost) {
            lane.usable = false;
            if (const SessionFailure* cause = reconnectCause(*connectionLost))
                reconnect(lane, *cause);
            else
                ended_ = true;
        }
        writeInOrder();
    }

    // Whether the operation broke a new connection at each of its tries, as many as the reconnects
    // allow: a host that drops one file's transfer every time (a quota it tells only on a channel
    // the drop closes) is not mended by more. Once in a row only, so a host that drops every file
    // still ends the run after its reconnects.
    bool brokeEveryConnection(std::size_t position) const
    {
        const auto broken = connectionsBroken_.find(position);
        return filesGivenUpInARow_ == 0 && broken != connectionsBroken_.end() && broken->second >= retries_;
    }

    // What a new connection would be made after, or null where the lane must not reconnect.
    const SessionFailure* reconnectCause(const StepFailure& failure) const
    {
        if (retries_ > 0 && failure.failure && WorthReconnecting(*failure.failure) && !ws_.cancelRequested)
            return &*failure.failure;
        return nullptr;
    }

    // A new connection for the lane after a pause that doubles with each try in a row; the lane
    // gives up after the project's retries, leaving its work to the other connections.
    void reconnect(Lane& lane, const SessionFailure& why)
    {
        if (lane.tries >= retries_ || ws_.cancelRequested) {
            giveUp(why);
            return;
        }
        ++lane.tries;
        WriteLog(ws_, ReconnectLine(lane.tries, retries_, why));
        Job job{true, 0, {}, {}, true, ReconnectPause(lane.tries)};
        if (!lane.threaded()) {
            // The pause on this thread lets window messages through.
            if (!pauseHere(job.pause)) {
                giveUp(why);
                return;
            }
            job.pause = std::chrono::milliseconds(0);
        }
        lane.reconnecting = true;
        ++reconnecting_;
        lane.give(std::move(job));
    }

    void tookReconnect(Lane& lane, const SessionResult<>& loggedIn)
    {
        lane.reconnecting = false;
        --reconnecting_;
        if (loggedIn) {
            lane.usable = true;
            return;
        }
        if (WorthReconnecting(loggedIn.error()))
            reconnect(lane, loggedIn.error());
        else
            giveUp(loggedIn.error()); // a refused login or key, or Escape: never tried again
    }

    // A connection that cannot come back: the others carry on with its work; with none left the
    // run ends, and what waited for a connection fails with what lost it.
    void giveUp(const SessionFailure& why)
    {
        const bool othersLeft =
            reconnecting_ > 0 || pendingLogins_ > 0 ||
            std::any_of(lanes_.begin(), lanes_.end(), [](const auto& l) { return l->usable; });
        if (othersLeft) {
            WriteLog(ws_,
                     "reconnect given up, the other connections go on, after: " + SessionFailureText(why));
            return;
        }
        if (why.error != SessionError::Cancelled)
            fail(-1, why);
        ended_ = true;
        failWaitingAgain();
    }

    void failWaitingAgain()
    {
        for (auto& [position, failure] : again_) {
            inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), position));
            waiting_.emplace(position,
                             JobResult{0, Job{false, position, {}, {}}, {}, std::unexpected(failure), {}});
        }
        again_.clear();
    }

    // Waits on this thread, letting window messages through; false when Escape ended the wait.
    bool pauseHere(std::chrono::milliseconds pause)
    {
        const auto until = std::chrono::steady_clock::now() + pause;
        while (!ws_.cancelRequested && std::chrono::steady_clock::now() < until) {
            ws_.screen.processMessages();
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                kMessageInterval, until - std::chrono::steady_clock::now()));
        }
        return !ws_.cancelRequested;
    }

    void tookLogin(Lane& lane, const SessionResult<>& loggedIn)
    {
        --pendingLogins_;
        lane.usable = loggedIn.has_value();
        loggedIn_ += lane.usable ? 1 : 0;
        if (!loggedIn && !refusal_)
            refusal_ = loggedIn.error();
        if (pendingLogins_ == 0 && refusal_)
            WriteLog(ws_, "connections: " + std::to_string(loggedIn_) + " of " + std::to_string(wanted_) +
                              ", the server refused more: " + SessionFailureText(*refusal_));
        writeInOrder();
    }

    // Writes each operation's line and what became of it in the plan's order, as far as the
    // operations have got: the line as soon as every earlier one is told, its outcome once it is in.
    void writeInOrder()
    {
        if (pendingLogins_ > 0)
            return;             // the line about connections the server refused comes first
        while (told_ < next_) { // every operation before next_ has started
            const PlannedOperation& operation = plan_.operations[told_];
            if (!headLineWritten_) {
                WriteLog(ws_, operation.logLine);
                headLineWritten_ = true;
            }
            const auto done = waiting_.find(told_);
            if (done == waiting_.end())
                return;
            settle(operation, done->second);
            waiting_.erase(done);
            ++told_;
            headLineWritten_ = false;
        }
    }

    void settle(const PlannedOperation& operation, const JobResult& done)
    {
        if (!Told(operation))
            return;
        for (const std::string& note : done.notes)
            WriteLog(ws_, note);
        if (!done.result) {
            const StepFailure& failure = done.result.error();
            WriteLog(ws_, "ERROR: " + failure.text);
            outcome_.failures.push_back(
                {operation.index, failure.text, failure.failure, ws_.logLinesWritten});
            return;
        }
        if (operation.action != PlannedAction::Remove) {
            // What the server held before is gone; the stamp of what it holds now comes after the run.
            ws_.table.entries[static_cast<std::size_t>(operation.index)].serverStamp = {};
            made_.push_back(operation.index);
        }
        SetEntryStatus(ws_, operation.index, StatusAfter(operation.action));
        switch (operation.action) {
        case PlannedAction::Remove:
            ++outcome_.removed;
            break;
        case PlannedAction::Create:
            ++outcome_.foldersCreated;
            break;
        case PlannedAction::Send:
            ++outcome_.filesSent;
            outcome_.bytesSent += operation.bytes;
            break;
        }
    }

    void fail(std::int32_t index, const SessionFailure& failure, const std::string& context = {})
    {
        const std::string text = context + SessionFailureText(failure);
        WriteLog(ws_, "ERROR: " + text);
        outcome_.failures.push_back({index, text, failure, ws_.logLinesWritten});
        ended_ = true;
    }

    // Lets window messages through while the sessions work, so that Escape reaches them.
    // Window messages get through at least every kMessageInterval, also while results stream in
    // faster than that, so that Escape and the window's drawing never wait for a quiet moment.
    JobResult waitForResult()
    {
        while (true) {
            std::optional<JobResult> done = results_.take(kMessageInterval);
            const auto now = std::chrono::steady_clock::now();
            if (!done || now - messagesLetThrough_ >= kMessageInterval) {
                ws_.screen.processMessages();
                messagesLetThrough_ = now;
            }
            cancelled_ = ws_.cancelRequested;
            if (done)
                return std::move(*done);
        }
    }

    Lane* idleLane()
    {
        for (const auto& lane : lanes_)
            if (lane->usable && !lane->busy)
                return lane.get();
        return nullptr;
    }

    // Shows the progress text and gives back its prefix.
    std::string showProgress(std::int32_t index, const char* action)
    {
        const std::string prefix = ws_.language.LanguageText(Message::Uploading) + " (" +
                                   std::to_string(index + 1) + "/" + std::to_string(ws_.table.lastIndex + 1) +
                                   ") " + action;
        ws_.events.entryInProgress(index, ws_.table.count());
        ws_.status.ShowProgress(previousPercent_, currentPercent_, index, ws_.table.lastIndex, prefix);
        return prefix;
    }

    // While a file is on its way on this thread the status line shows the bytes sent; showing it
    // lets window messages through now and then, so that Escape reaches cancelRequested and stops
    // the transfer.
    TransferProgress windowProgress(const std::string& prefix)
    {
        return [this, prefix](std::int64_t sent, std::int64_t total) {
            ws_.events.transferProgress(sent, total);
            if (sent > 0 && sent < total)
                ws_.status.ShowStatus(prefix + SizeText(sent) + " / " + SizeText(total));
            return !ws_.cancelRequested;
        };
    }

    Workspace& ws_;
    UploadPlan plan_; // its own copy: the live site's order sorts it after the login
    const UploadSessions& sessions_;
    std::size_t wanted_;
    LoweredNameFinder lowered_; // walks the local folder only when a lower-cased name is not found
    UploadRules rules_;
    Results results_;
    std::atomic<bool> cancelled_ = false;
    std::chrono::steady_clock::time_point messagesLetThrough_ = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Lane>> lanes_; // after what their threads use
    std::vector<std::size_t> inFlight_;        // positions in the plan
    std::size_t next_ = 0;                     // the next operation to start
    std::size_t told_ = 0;                     // operations before it are in the log with their outcome
    bool headLineWritten_ = false;             // the line of operation told_ is in the log
    std::map<std::size_t, JobResult> waiting_; // results whose turn in the log has not come
    int pendingLogins_ = 0;
    int loggedIn_ = 1;
    std::optional<SessionFailure> refusal_;
    const int retries_; // reconnects in a row without progress, per connection
    struct Again {
        std::size_t position;
        StepFailure failure; // what lost the connection, for the log if none comes back
    };
    std::deque<Again> again_;                      // operations waiting for a connection to come back
    std::map<std::size_t, int> connectionsBroken_; // by each operation, at its tries so far
    int filesGivenUpInARow_ = 0;                   // for breaking every connection, since the last success
    int reconnecting_ = 0;
    bool ended_ = false; // a failure left the run unable to go on
    UploadOutcome outcome_;
    std::vector<std::int32_t> made_;               // entries sent or made, in the table, for their stamps
    std::unique_ptr<ListedSizeChecks> sizeChecks_; // for the plan as it is carried out
    int listings_ = 0;                             // of folders for their files' sizes, under way
    int previousPercent_ = 0;
    int currentPercent_ = 0;
};

} // namespace

UploadOutcome CarryOutPlan(Workspace& ws, const UploadPlan& plan, const UploadSessions& sessions)
{
    for (const ProtectedSkip& skip : plan.protectedSkips)
        WriteLog(ws, skip.line);
    return UploadEngine(ws, plan, sessions).run();
}

} // namespace qvn
