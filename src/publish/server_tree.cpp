#include "publish/server_tree.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qvn {
namespace {

constexpr auto kMessageInterval = std::chrono::milliseconds(50);

// A folder to list or a file whose CRC-32 to ask, by path below the project's folder.
struct Task {
    bool listing = true;
    std::string path;
};

// What the sessions' threads share: the tasks still to do, the tree so far, the first failure.
class TreeWork {
  public:
    TreeWork(std::string root, ChecksumWanted checksumWanted)
        : root_(std::move(root)), checksumWanted_(std::move(checksumWanted))
    {
        tasks_.push_back({true, ""});
    }

    // Carries tasks out on the session until none is left or the work ends.
    void serve(RemoteSession& session)
    {
        {
            const std::lock_guard lock(mutex_);
            ++connected_;
        }
        while (std::optional<Task> task = next()) {
            if (task->listing)
                list(session, task->path);
            else
                askChecksum(session, task->path);
            finishTask();
        }
    }

    // The calling thread's wait: true once every task is done or the work has failed.
    bool waitDone(std::chrono::milliseconds within)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [&] { return over(); });
    }

    void fail(SessionFailure failure)
    {
        {
            const std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::move(failure);
        }
        changed_.notify_all();
    }

    // A session that could not log in; the work fails when none is left.
    void sessionLost(const SessionFailure& failure)
    {
        bool last = false;
        {
            const std::lock_guard lock(mutex_);
            last = --sessions_ == 0;
        }
        if (last)
            fail(failure);
    }
    void sessionJoined()
    {
        const std::lock_guard lock(mutex_);
        ++sessions_;
    }
    // Ends the work for every session: no further task is taken.
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

    std::optional<SessionFailure> failure()
    {
        const std::lock_guard lock(mutex_);
        return failure_;
    }
    ServerTree takeTree()
    {
        const std::lock_guard lock(mutex_);
        return std::move(tree_);
    }
    int connected()
    {
        const std::lock_guard lock(mutex_);
        return connected_;
    }
    std::size_t folders()
    {
        const std::lock_guard lock(mutex_);
        return foldersListed_;
    }

  private:
    bool over() const { return stopped_ || failure_.has_value() || (tasks_.empty() && busy_ == 0); }

    std::optional<Task> next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return over() || !tasks_.empty(); });
        if (stopped_ || failure_ || tasks_.empty())
            return std::nullopt;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        ++busy_;
        return task;
    }

    void finishTask()
    {
        {
            const std::lock_guard lock(mutex_);
            --busy_;
        }
        changed_.notify_all();
    }

    std::string remoteName(const std::string& path) const
    {
        if (path.empty())
            return root_;
        return root_.empty() ? path : (root_.ends_with('/') ? root_ : root_ + "/") + path;
    }

    void list(RemoteSession& session, const std::string& folder)
    {
        SessionResult<std::vector<RemoteItem>> items = session.listFolder(remoteName(folder));
        if (!items) {
            fail(items.error());
            return;
        }
        std::vector<Task> found;
        {
            const std::lock_guard lock(mutex_);
            ++foldersListed_;
            for (RemoteItem& item : *items) {
                if (item.name.find('/') != std::string::npos)
                    continue; // no name of this folder; a server that shows paths lists nothing here
                const std::string path = folder.empty() ? item.name : folder + "/" + item.name;
                const ServerItem& added = tree_[path] = {item.kind, item.size, item.modified, std::nullopt};
                if (item.kind == RemoteKind::Folder)
                    found.push_back({true, path});
                else if (checksumWanted_ && checksumWanted_(path, added))
                    found.push_back({false, path});
            }
            // Folders first: their listings open more work for the other sessions than a checksum.
            for (const bool listings : {true, false})
                for (Task& task : found)
                    if (task.listing == listings)
                        tasks_.push_back(std::move(task));
        }
        changed_.notify_all();
    }

    void askChecksum(RemoteSession& session, const std::string& path)
    {
        const SessionResult<std::uint32_t> crc = session.checksum(remoteName(path));
        if (!crc) {
            fail(crc.error());
            return;
        }
        const std::lock_guard lock(mutex_);
        tree_[path].crc32 = *crc;
    }

    const std::string root_;
    const ChecksumWanted checksumWanted_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    int busy_ = 0;
    int sessions_ = 0;  // made and not lost
    int connected_ = 0; // logged in and serving
    bool stopped_ = false;
    std::size_t foldersListed_ = 0;
    ServerTree tree_;
    std::optional<SessionFailure> failure_;
};

SessionResult<> OpenAndConnect(RemoteSession& session, const ProjectSettings& settings)
{
    if (SessionResult<> opened = session.open(); !opened)
        return opened;
    return session.connect(settings.server, settings.user, settings.password);
}

} // namespace

std::string ServerFolderName(const std::string& remoteFolder)
{
    if (remoteFolder.size() > 1 && remoteFolder.ends_with('/'))
        return remoteFolder.substr(0, remoteFolder.size() - 1);
    return remoteFolder;
}

SessionResult<std::size_t> ServerFolderItems(Workspace& ws, const TreeSessionMaker& makeSession)
{
    std::unique_ptr<RemoteSession> session = makeSession(true);
    if (!session)
        return Failed(SessionError::OutOfHandles);
    SessionResult<> connected = OpenAndConnect(*session, ws.settings);
    if (!connected) {
        session->close();
        return std::unexpected(connected.error());
    }
    const SessionResult<std::vector<RemoteItem>> items =
        session->listFolder(ServerFolderName(ws.settings.remoteFolder));
    session->close();
    if (!items)
        return items.error().error == SessionError::ServerReply ? SessionResult<std::size_t>(0)
                                                                : std::unexpected(items.error());
    return items->size();
}

SessionResult<ServerListing> ListServerTree(Workspace& ws, const TreeSessionMaker& makeSession,
                                            int connections, const ChecksumWanted& checksumWanted)
{
    std::unique_ptr<RemoteSession> first = makeSession(true);
    if (!first)
        return Failed(SessionError::OutOfHandles);
    if (SessionResult<> connected = OpenAndConnect(*first, ws.settings); !connected) {
        first->close();
        return std::unexpected(connected.error());
    }
    ServerListing listing;
    listing.checksumOffered = first->offersChecksum();
    TreeWork work(ServerFolderName(ws.settings.remoteFolder),
                  listing.checksumOffered ? checksumWanted : nullptr);
    work.sessionJoined();

    std::vector<std::thread> threads;
    threads.emplace_back([&work, session = first.get()] { work.serve(*session); });
    const ProjectSettings settings = ws.settings;
    for (int i = 1; i < std::clamp(connections, 1, 8); ++i) {
        work.sessionJoined();
        threads.emplace_back([&work, &makeSession, &settings] {
            const std::unique_ptr<RemoteSession> session = makeSession(false);
            if (!session) {
                work.sessionLost(SessionFailure(SessionError::OutOfHandles));
                return;
            }
            if (SessionResult<> connected = OpenAndConnect(*session, settings); !connected) {
                session->close();
                work.sessionLost(connected.error());
                return;
            }
            work.serve(*session);
            session->close();
        });
    }
    while (!work.waitDone(kMessageInterval)) {
        ws.status.ShowStatus("Listing the server: " + std::to_string(work.folders()) + " folders");
        ws.screen.processMessages();
        if (ws.cancelRequested)
            work.fail(SessionFailure(SessionError::Cancelled));
    }
    // A session still logging in when the work ended finds nothing left to do.
    work.stop();
    for (std::thread& thread : threads)
        thread.join();
    first->close();
    if (std::optional<SessionFailure> failure = work.failure())
        return std::unexpected(std::move(*failure));
    listing.connections = work.connected();
    listing.tree = work.takeTree();
    return listing;
}

} // namespace qvn
