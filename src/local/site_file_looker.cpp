#include "local/site_file_looker.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace qvn {

bool SiteFileLooker::enterFolder(std::string_view folder)
{
    if (folder == folder_)
        return folderInside_;
    folder_ = folder;
    folderInside_ = false;
    folderHandle_.reset();
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(DiskPath(folder_).c_str(), nullptr),
                                                               &std::free);
    if (!resolved || !boundary_.mayFollow(resolved.get()))
        return false;
    // Opened by the resolved path: the handle is the very folder the boundary was asked about.
    folderHandle_ = OwnedFile(::open(resolved.get(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info;
    if (!folderHandle_ || ::fstat(folderHandle_.get(), &info) != 0)
        return false;
    folderDevice_ = info.st_dev;
    folderInode_ = info.st_ino;
    folderInside_ = true;
    return true;
}

OwnedFile SiteFileLooker::lookByFullPath(const std::string& path, SiteFileLook& look) const
{
    look = {};
    look.sighting = boundary_.look(path);
    if (look.sighting.kind != SiteBoundary::Sighting::Kind::File)
        return {};
    OwnedFile file = OpenSiteFile(path, look.notRegular, &look.facts);
    if (!file && !look.notRegular)
        look.openError = errno;
    look.hasFacts = static_cast<bool>(file);
    return file;
}

OwnedFile SiteFileLooker::look(const std::string& path, SiteFileLook& look)
{
    using Kind = SiteBoundary::Sighting::Kind;
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        return lookByFullPath(path, look);
    const std::string name = path.substr(separator + 1);
    // "." and ".." name no entry of their folder: what they resolve to is the boundary's question.
    if (name.empty() || name == "." || name == ".." ||
        !enterFolder(std::string_view(path).substr(0, separator)))
        return lookByFullPath(path, look);
    struct stat info;
    if (::fstatat(folderHandle_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISLNK(info.st_mode))
        return lookByFullPath(path, look);
    // Not a link in a folder inside the boundary: the boundary would resolve it to itself.
    look = {};
    if (boundary_.isOwnFile(info.st_dev, info.st_ino) ||
        boundary_.isOwnEntry(folderDevice_, folderInode_, name))
        return {};
    if (S_ISDIR(info.st_mode))
        look.sighting.kind = Kind::Folder;
    if (!S_ISREG(info.st_mode))
        return {}; // a FIFO, socket or device is no file of the site
    look.sighting.kind = Kind::File;
    OwnedFile file = OpenSiteFileAt(folderHandle_.get(), name.c_str(), look.notRegular, &look.facts);
    if (!file && !look.notRegular && errno == ELOOP)
        return lookByFullPath(path, look); // turned into a link since
    if (!file && !look.notRegular)
        look.openError = errno;
    look.hasFacts = static_cast<bool>(file);
    return file;
}

} // namespace qvn
