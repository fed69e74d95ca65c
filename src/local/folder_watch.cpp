/*
 * Watches a folder tree through inotify, one watch per folder, and tells the caller whether
 * something changed. The constructor sets the watches with watchTree; takeEvents then drains the
 * kernel's queue and adjusts them as folders come and go. pathOf_ turns an event's descriptor into
 * a path and watchOf_ a path into its descriptor, with paths relative to the root, which is "".
 * Where the watch falls short, giveUp keeps the reason and closes the descriptor, and takeEvents
 * returns true from then on.
 */
#include "local/folder_watch.h"

#include "platform/system_info.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvn {
namespace {

// The last three are conditions, not events: the path must be a folder, a link is not followed,
// and a file deleted while still open raises nothing more.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// File systems whose changes made elsewhere (another machine, a FUSE daemon) raise no events here.
const char* RemoteFileSystemName(const std::string& path)
{
    struct statfs facts {};
    if (::statfs(path.c_str(), &facts) != 0)
        return nullptr;
    switch (static_cast<unsigned long>(facts.f_type)) {
    case 0x6969:
        return "NFS";
    case 0xFF534D42:
    case 0xFE534D42:
    case 0x517B:
        return "SMB";
    case 0x65735546:
        return "FUSE";
    case 0x01021997:
        return "9p";
    case 0x00C36400:
        return "Ceph";
    default:
        return nullptr;
    }
}

std::string UserWatchLimit()
{
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    std::string limit;
    in >> limit;
    return limit.empty() ? "?" : limit;
}

// Keeps the keys of both maps in one form, without a leading "/": "" and "a" give "a", "a" and "b"
// give "a/b".
std::string Joined(const std::string& folder, std::string_view name)
{
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

} // namespace

FolderWatch::FolderWatch(std::string root, std::size_t maxFolders, Ignored ignored)
    : root_(std::move(root)), maxFolders_(maxFolders), ignored_(std::move(ignored))
{
    if (const char* remote = RemoteFileSystemName(root_)) {
        giveUp(root_ + " lies on a " + std::string(remote) +
               " file system, whose changes made elsewhere the kernel does not report");
        return;
    }
    // Non-blocking, so that the reading loop of takeEvents ends on an empty queue instead of
    // waiting.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        giveUp(std::string("the kernel gives no more watches (") + SystemErrorText(errno) +
               "; fs.inotify.max_user_instances)");
        return;
    }
    watchTree("");
}

FolderWatch::~FolderWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string FolderWatch::diskPath(const std::string& relative) const
{
    return relative.empty() ? root_ : root_ + "/" + relative;
}

// The first reason stays and later ones are dropped. Both maps are emptied, so no reference or
// iterator into them may be used after a call.
void FolderWatch::giveUp(std::string why)
{
    if (!shortfall_.empty())
        return;
    shortfall_ = std::move(why);
    // The watches are the user's, shared by every program; one that tells nothing gives them back.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pathOf_.clear();
    watchOf_.clear();
}

bool FolderWatch::watchFolder(const std::string& relative)
{
    // A cap of 0 means none. With a cap of 3, the fourth folder ends the whole watch, not just its
    // own.
    if (maxFolders_ > 0 && pathOf_.size() >= maxFolders_) {
        giveUp(root_ + " has more than " + std::to_string(maxFolders_) +
               " folders, the project's cap on watched folders (maxwatches)");
        return false;
    }
    const int wd = ::inotify_add_watch(fd_, diskPath(relative).c_str(), kFolderEvents);
    if (wd < 0) {
        if (errno == ENOSPC)
            giveUp(root_ +
                   " has more folders than the watches this user has left (fs.inotify.max_user_watches = " +
                   UserWatchLimit() + ")");
        else if (relative.empty())
            giveUp(root_ + " cannot be watched: " + SystemErrorText(errno));
        // A folder gone or closed meanwhile is no change to the watch; Update will say what it sees.
        return errno != ENOSPC;
    }
    pathOf_[wd] = relative;
    watchOf_[relative] = wd;
    return true;
}

// Works through a stack of folders. Each is watched before it is listed, so a subfolder made in
// between shows up in the listing or as an event; one met both ways is passed over by the watchOf_
// test.
void FolderWatch::watchTree(const std::string& relative)
{
    std::vector<std::string> pending{relative};
    while (!pending.empty() && complete()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        if (watchOf_.contains(folder) || !watchFolder(folder))
            continue;
        DIR* dir = ::opendir(diskPath(folder).c_str());
        if (!dir)
            continue;
        while (const dirent* item = ::readdir(dir)) {
            const std::string_view name = item->d_name;
            if (name == "." || name == "..")
                continue;
            bool isFolder = item->d_type == DT_DIR;
            if (item->d_type == DT_UNKNOWN) {
                struct stat facts {};
                isFolder = ::fstatat(::dirfd(dir), item->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISDIR(facts.st_mode);
            }
            if (isFolder)
                pending.push_back(Joined(folder, name));
        }
        ::closedir(dir);
    }
}

// A watch stays with the folder, not its path, so one moved away would go on reporting under its
// old name. The IN_IGNORED that inotify_rm_watch raises finds no path in takeEvents and is
// skipped.
void FolderWatch::forgetTree(const std::string& relative)
{
    auto it = watchOf_.lower_bound(relative);
    while (it != watchOf_.end() && (it->first == relative ||
                                    (it->first.starts_with(relative) && it->first[relative.size()] == '/'))) {
        ::inotify_rm_watch(fd_, it->second);
        pathOf_.erase(it->second);
        it = watchOf_.erase(it);
    }
}

bool FolderWatch::takeEvents()
{
    bool changed = false;
    alignas(inotify_event) char buffer[64 * 1024];
    while (complete()) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got && complete();) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Tested before the lookup, since an overflow belongs to no watch: its wd is -1.
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost, folders made meanwhile among them: watch the tree afresh.
                changed = true;
                watchTree("");
                continue;
            }
            const auto folder = pathOf_.find(event->wd);
            if (folder == pathOf_.end())
                continue; // a watch already forgotten
            // Copied, because giveUp, forgetTree and the erasing below can remove the map entry it
            // comes from.
            const std::string folderPath = folder->second;
            // For a subfolder this is not counted as a change, as the watch on its parent reports
            // the removal or move by name. IN_IGNORED is the last event of a watch, so its entries
            // are dropped only then.
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (folderPath.empty()) {
                    giveUp(root_ + " itself was removed or moved");
                    return true;
                }
                if (event->mask & IN_IGNORED) {
                    watchOf_.erase(folderPath);
                    pathOf_.erase(event->wd);
                }
                continue;
            }
            const std::string path = event->len > 0 ? Joined(folderPath, event->name) : folderPath;
            // Renaming folder a to b arrives as IN_MOVED_FROM with a, then IN_MOVED_TO with b: the
            // old watch goes before the new one is set.
            if (event->mask & IN_ISDIR) {
                if (event->mask & IN_MOVED_FROM)
                    forgetTree(path);
                else if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    watchTree(path);
            }
            // The filter comes after the upkeep of the watches, so folders under an ignored path
            // are watched too; it only decides what counts as a change.
            if (!ignored_ || !ignored_(path))
                changed = true;
        }
    }
    return changed || !complete();
}

} // namespace qvn
