/*
 * Wraps the POSIX calls that open, read, write, query and delete files, and reports failure
 * through the return value. A path goes through DiskPath on its way to the system, and an empty
 * one is refused. Queries by name use stat and queries by handle use fstat, but both build their
 * sizes and times with the same helpers, so they agree. A handle from FileOpen belongs to the
 * caller, who closes it with FileClose or gives it to an OwnedFile.
 */
#include "platform/file_ops.h"

#include "platform/system_info.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01 UTC.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000;

std::int64_t ToFileTime(const timespec& time)
{
    // A second is 10,000,000 units, and nanoseconds are cut to whole hundreds: 1 s and 250 ns
    // after the start of 1970 gives 10,000,002 plus the offset.
    return static_cast<std::int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100 + kFileTimeUnixEpoch;
}

// A folder has no content size of its own.
std::int64_t ContentSize(const struct stat& info)
{
    return S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0;
}

bool StatPath(const std::string& path, struct stat& info)
{
    // stat follows links, so a link whose file is gone counts as missing.
    return !path.empty() && ::stat(DiskPath(path).c_str(), &info) == 0;
}

int OpenFlags(FileAccess access, FileDisposition disposition)
{
    // O_CLOEXEC keeps the descriptor from being inherited by a program started through exec.
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read:
        flags |= O_RDONLY;
        break;
    case FileAccess::Write:
        flags |= O_WRONLY;
        break;
    case FileAccess::Append:
        flags |= O_WRONLY | O_APPEND;
        break;
    }
    switch (disposition) {
    case FileDisposition::OpenExisting:
        break;
    case FileDisposition::CreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case FileDisposition::OpenAlways:
        flags |= O_CREAT;
        break;
    }
    return flags;
}

} // namespace

std::string DiskPath(const std::string& path)
{
    std::string disk = path;
    std::replace(disk.begin(), disk.end(), '\\', '/');
    return disk;
}

FileHandle FileOpen(const std::string& path, FileAccess access, FileDisposition disposition)
{
    if (path.empty())
        return kInvalidHandle;
    int handle;
    do {
        // The mode counts only when this call creates the file, and the umask is taken off it.
        handle = ::open(DiskPath(path).c_str(), OpenFlags(access, disposition), 0666);
    } while (handle < 0 && errno == EINTR);
    return handle < 0 ? kInvalidHandle : handle;
}

void FileClose(FileHandle handle)
{
    if (handle != kInvalidHandle)
        ::close(handle);
}

bool OwnedFile::close()
{
    // The handle is given up before the outcome is known, so the destructor cannot close the same
    // number again after a failure, when it may already belong to another file.
    return ::close(std::exchange(handle_, kInvalidHandle)) == 0;
}

std::int64_t FileRead(FileHandle handle, void* buffer, std::size_t count)
{
    ssize_t got;
    do {
        got = ::read(handle, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool FileWriteAll(FileHandle handle, const void* data, std::size_t count)
{
    const char* next = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t written = ::write(handle, next, count);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes taken counts as failure too, since trying again could loop forever.
        if (written <= 0)
            return false;
        // write may take only a part: if 60 of 100 bytes go out, the next turn starts at byte 60
        // with 40 left.
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

std::expected<std::string, int> FileReadAll(const std::string& path, std::int64_t largest)
{
    const OwnedFile file(FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting));
    // For an empty path FileOpen returns without a system call, so errno would be left from
    // something earlier; ENOENT is given instead.
    if (!file)
        return std::unexpected(path.empty() ? ENOENT : errno);
    std::int64_t size = 0;
    if (!FileSizeByHandle(file.get(), size))
        return std::unexpected(errno);
    if (size > largest)
        return std::unexpected(EFBIG);
    std::string bytes;
    // The size only reserves memory. The loop reads until the end, so a file that reports 0 bytes,
    // as many under /proc do, still comes back with its contents.
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    std::int64_t got;
    while ((got = FileRead(file.get(), buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    if (got < 0)
        return std::unexpected(errno);
    return bytes;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

bool FolderExists(const std::string& path)
{
    // With a separator appended, a file's name no longer resolves, so a file never counts as a folder.
    struct stat info;
    return !path.empty() && StatPath(AddPathSeparator(path), info) && S_ISDIR(info.st_mode);
}

bool FileDelete(const std::string& path)
{
    // unlink removes a link itself, not the file it points to.
    return !path.empty() && ::unlink(DiskPath(path).c_str()) == 0;
}

bool FileSizeByName(const std::string& path, std::int64_t& size)
{
    // stat needs no read permission, like the attribute-only open of the size query it stands for.
    struct stat info;
    if (!StatPath(path, info))
        return false;
    size = ContentSize(info);
    return true;
}

bool FileSeek(FileHandle handle, std::int64_t offset)
{
    return handle != kInvalidHandle && offset >= 0 &&
           ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) == offset;
}

bool FileSizeByHandle(FileHandle handle, std::int64_t& size)
{
    struct stat info;
    if (handle == kInvalidHandle || ::fstat(handle, &info) != 0)
        return false;
    size = ContentSize(info);
    return true;
}

bool FileFactsByHandle(FileHandle handle, FileFacts& facts)
{
    struct stat info;
    if (handle == kInvalidHandle || ::fstat(handle, &info) != 0)
        return false;
    facts = FileFactsOf(info);
    return true;
}

FileFacts FileFactsOf(const struct stat& info)
{
    return {S_ISDIR(info.st_mode), ContentSize(info), ToFileTime(info.st_mtim)};
}

bool FileTimesGet(const std::string& path, FileTimes& times)
{
    struct stat info;
    if (!StatPath(path, info))
        return false;
    times = {ToFileTime(info.st_ctim), ToFileTime(info.st_atim), ToFileTime(info.st_mtim)};
    return true;
}

} // namespace qvn
