/*
 * Decides whether a path below the local folder counts as a file or a folder of the site, and
 * opens such files. The constructor resolves the local folder and records the own files by device
 * and inode, which look() then compares with what a path resolves to. When look() cannot see a
 * path, unseen() goes down it from the local folder to find the place to blame. The two open
 * functions stand apart from the class and check the type on the open handle.
 */
#include "local/site_boundary.h"

#include "platform/file_replacement.h"
#include "platform/system_info.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace qvn {

namespace {

bool IsGoneError(int error)
{
    // ENOTDIR means that a part further up is no folder, so nothing can lie at the path.
    return error == ENOENT || error == ENOTDIR;
}

// The path with every link resolved; empty with errno when it cannot be resolved.
std::string Resolved(const std::string& diskPath)
{
    char* resolved = ::realpath(diskPath.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string text(resolved);
    std::free(resolved);
    return text;
}

std::string ParentOf(const std::string& path)
{
    const auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

} // namespace

SiteBoundary::SiteBoundary(const std::string& localFolder, bool followLinksOutside,
                           const std::vector<std::string>& ownFiles)
    : localFolder_(RemovePathSeparator(localFolder)), followLinksOutside_(followLinksOutside)
{
    const std::string resolvedRoot = Resolved(DiskPath(localFolder));
    // The separator at the end makes the comparison one of whole parts: "/srv/site/" is no start
    // of "/srv/site2/".
    if (!resolvedRoot.empty())
        root_ = AddPathSeparator(resolvedRoot);
    for (const std::string& file : ownFiles) {
        struct stat info;
        if (!file.empty() && ::stat(DiskPath(file).c_str(), &info) == 0)
            ownFiles_.emplace(info.st_dev, info.st_ino);
        // Kept by folder and name as well, since a file put in place by a rename has a new inode.
        // The file itself need not exist yet, only its folder.
        const std::string target = ReplacementTarget(file);
        struct stat folder;
        if (!target.empty() && ::stat(ParentOf(target).c_str(), &folder) == 0)
            ownFolders_.push_back({folder.st_dev, folder.st_ino, target.substr(target.rfind('/') + 1)});
    }
}

bool SiteBoundary::isOwnEntry(dev_t folderDevice, ino_t folderInode, std::string_view name) const
{
    for (const OwnFolder& folder : ownFolders_) {
        if (folder.device == folderDevice && folder.inode == folderInode &&
            (name == folder.name || IsReplacementTemporary(name, folder.name)))
            return true;
    }
    return false;
}

bool SiteBoundary::mayFollow(const std::string& target) const
{
    // A local folder that could not be resolved leaves nothing known to be inside it.
    return followLinksOutside_ || (!root_.empty() && AddPathSeparator(target).starts_with(root_));
}

SiteBoundary::Sighting SiteBoundary::unseen(const std::string& path, int error) const
{
    // The outermost place below the local folder that cannot be looked at: a folder that cannot
    // be searched hides everything below it, and a link out of the folder everything behind it.
    std::string previous; // the last place below the local folder that could be looked at
    // Needs path to begin with localFolder_. For "/s" and "/s/a/b" the prefixes tried are "/s/a"
    // and "/s/a/b"; the last search gives npos, which takes the whole path and ends the loop.
    std::size_t end = localFolder_.size();
    while (end < path.size()) {
        end = path.find_first_of("\\/", end + 1);
        const std::string prefix = path.substr(0, end);
        const std::string resolved = Resolved(DiskPath(prefix));
        if (resolved.empty()) {
            const int failure = errno;
            if (IsGoneError(failure))
                break;
            // EACCES comes from the folder above, which may not be searched: if "/s/a" resolves
            // but "/s/a/b" is refused, "/s/a" is reported.
            const bool parentHides = failure == EACCES && !previous.empty();
            return {Sighting::Kind::Unseen, parentHides ? previous : prefix, SystemErrorText(failure)};
        }
        if (!mayFollow(resolved))
            return {Sighting::Kind::Unseen, prefix, std::string(kLinkOutsideReason)};
        previous = prefix;
    }
    // Reached when no prefix explains the failure, such as when one vanished meanwhile; an error
    // of 0 stands for a link that leads outside.
    return {Sighting::Kind::Unseen, path,
            error != 0 ? SystemErrorText(error) : std::string(kLinkOutsideReason)};
}

SiteBoundary::Sighting SiteBoundary::look(const std::string& path) const
{
    const std::string resolved = Resolved(DiskPath(path));
    if (resolved.empty())
        return IsGoneError(errno) ? Sighting{} : unseen(path, errno);
    // Comes before the stat, so nothing outside the boundary is reported as a file or folder.
    if (!mayFollow(resolved))
        return unseen(path, 0);
    struct stat info;
    if (::stat(resolved.c_str(), &info) != 0)
        return IsGoneError(errno) ? Sighting{} : unseen(path, errno);
    struct stat folder;
    // The inode finds an own file under any name, hard links included; the folder and name find
    // its replacement and its temporaries.
    if (ownFiles_.contains({info.st_dev, info.st_ino}) ||
        (::stat(ParentOf(resolved).c_str(), &folder) == 0 &&
         isOwnEntry(folder.st_dev, folder.st_ino, resolved.substr(resolved.rfind('/') + 1))))
        return {};
    if (S_ISDIR(info.st_mode))
        return {Sighting::Kind::Folder, {}, {}};
    if (S_ISREG(info.st_mode))
        return {Sighting::Kind::File, {}, {}};
    return {}; // a FIFO, socket or device is no file of the site
}

namespace {

OwnedFile CheckedRegular(int handle, bool& notRegular, FileFacts* facts)
{
    OwnedFile file(handle < 0 ? kInvalidHandle : handle);
    struct stat info;
    // Asks the open handle, not the path, so type and facts belong to the file that will be read.
    // A failed open leaves notRegular false.
    if (file && (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))) {
        notRegular = true;
        file.reset();
    } else if (file && facts) {
        *facts = FileFactsOf(info);
    }
    return file;
}

} // namespace

OwnedFile OpenSiteFile(const std::string& path, bool& notRegular, FileFacts* facts)
{
    notRegular = false;
    int handle;
    do {
        // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one.
        handle = ::open(DiskPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (handle < 0 && errno == EINTR);
    return CheckedRegular(handle, notRegular, facts);
}

OwnedFile OpenSiteFileAt(int folderHandle, const char* name, bool& notRegular, FileFacts* facts)
{
    notRegular = false;
    int handle;
    do {
        handle = ::openat(folderHandle, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    } while (handle < 0 && errno == EINTR);
    return CheckedRegular(handle, notRegular, facts);
}

} // namespace qvn
