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

void SplitHalves(std::int64_t value, std::int32_t& low, std::int32_t& high)
{
    const auto bits = static_cast<std::uint64_t>(value);
    low = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
    high = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
}

std::int64_t ToFileTime(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100 + kFileTimeUnixEpoch;
}

// A folder has no content size of its own.
std::int64_t ContentSize(const struct stat& info)
{
    return S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0;
}

bool StatPath(const std::string& path, struct stat& info)
{
    return !path.empty() && ::stat(DiskPath(path).c_str(), &info) == 0;
}

int OpenFlags(FileAccess access, FileDisposition disposition)
{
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
        handle = ::open(DiskPath(path).c_str(), OpenFlags(access, disposition), 0666);
    } while (handle < 0 && errno == EINTR);
    return handle < 0 ? kInvalidHandle : handle;
}

void FileClose(FileHandle handle)
{
    if (handle != kInvalidHandle)
        ::close(handle);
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
        if (written <= 0)
            return false;
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool FileReadAll(const std::string& path, std::string& content)
{
    const FileHandle handle = FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting);
    if (handle == kInvalidHandle)
        return false;
    std::string bytes;
    char buffer[65536];
    std::int64_t got;
    while ((got = FileRead(handle, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    FileClose(handle);
    if (got < 0)
        return false;
    content = std::move(bytes);
    return true;
}

std::int32_t FileAttributesGet(const std::string& path)
{
    struct stat info;
    if (!StatPath(path, info))
        return -1;
    return S_ISDIR(info.st_mode) ? kAttributeDirectory : kAttributeNormal;
}

bool FileExists(const std::string& path)
{
    const std::int32_t attributes = FileAttributesGet(path);
    return attributes != -1 && (attributes & kAttributeDirectory) == 0;
}

bool FolderExists(const std::string& path)
{
    if (path.empty())
        return false;
    // With a separator appended, a file's name no longer resolves, so a file never counts as a folder.
    const std::int32_t attributes = FileAttributesGet(AddPathSeparator(path));
    return attributes != -1 && (attributes & kAttributeDirectory) != 0;
}

bool FileDelete(const std::string& path)
{
    return !path.empty() && ::unlink(DiskPath(path).c_str()) == 0;
}

bool FileSizeByName(const std::string& path, std::int32_t& low, std::int32_t& high)
{
    // stat needs no read permission, like the attribute-only open of the size query it stands for.
    struct stat info;
    if (!StatPath(path, info))
        return false;
    SplitHalves(ContentSize(info), low, high);
    return true;
}

bool FileSizeByHandle(FileHandle handle, std::int32_t& low, std::int32_t& high)
{
    struct stat info;
    if (handle == kInvalidHandle || ::fstat(handle, &info) != 0)
        return false;
    SplitHalves(ContentSize(info), low, high);
    return true;
}

bool FileFactsByHandle(FileHandle handle, FileFacts& facts)
{
    struct stat info;
    if (handle == kInvalidHandle || ::fstat(handle, &info) != 0)
        return false;
    facts.attributes = S_ISDIR(info.st_mode) ? kAttributeDirectory : kAttributeNormal;
    SplitHalves(ContentSize(info), facts.sizeL, facts.sizeH);
    SplitHalves(ToFileTime(info.st_mtim), facts.writeL, facts.writeH);
    return true;
}

bool FileTimesGet(const std::string& path, std::int32_t& creationLow, std::int32_t& creationHigh,
                  std::int32_t& accessLow, std::int32_t& accessHigh, std::int32_t& writeLow,
                  std::int32_t& writeHigh)
{
    struct stat info;
    if (!StatPath(path, info))
        return false;
    SplitHalves(ToFileTime(info.st_ctim), creationLow, creationHigh);
    SplitHalves(ToFileTime(info.st_atim), accessLow, accessHigh);
    SplitHalves(ToFileTime(info.st_mtim), writeLow, writeHigh);
    return true;
}

std::string CurrentFolderGet()
{
    std::string buffer(261, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return AddPathSeparator(CutAtNul(buffer));
}

bool CurrentFolderSet(const std::string& path)
{
    return !path.empty() && ::chdir(DiskPath(AddPathSeparator(path)).c_str()) == 0;
}

std::string ToLongPath(const std::string& path)
{
    if (!IsWindowsNT() || path.empty() || path.starts_with("\\\\?\\"))
        return path;
    if (path.starts_with("\\\\"))
        return "\\\\?\\UNC" + path.substr(1);
    return "\\\\?\\" + path;
}

std::string ToPlainPath(const std::string& path)
{
    if (!IsWindowsNT() || path.empty())
        return path;
    if (path.starts_with("\\\\?\\UNC"))
        return "\\" + path.substr(7);
    if (path.starts_with("\\\\?\\"))
        return path.substr(4);
    return path;
}

} // namespace qvn
