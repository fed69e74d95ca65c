#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <utility>

// File operations by name. Paths in the program's own form may use "\" between their parts (stored
// names); these functions turn every "\" into "/" on the way to the disk. Failures are values:
// false, -1 or an empty text, with out-parameters left untouched.
namespace qvn {

using FileHandle = int; // a POSIX descriptor; -1 is the invalid handle
inline constexpr FileHandle kInvalidHandle = -1;

enum class FileAccess { Read, Write, Append };
enum class FileDisposition {
    OpenExisting, // fail when missing
    CreateAlways, // create or truncate
    OpenAlways,   // create when missing, keep contents
};

void FileClose(FileHandle handle);

// Owns an open file and closes it when it goes.
class OwnedFile {
  public:
    OwnedFile() = default;
    explicit OwnedFile(FileHandle handle) : handle_(handle) {}
    ~OwnedFile() { reset(); }
    OwnedFile(OwnedFile&& other) noexcept : handle_(std::exchange(other.handle_, kInvalidHandle)) {}
    OwnedFile& operator=(OwnedFile&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, kInvalidHandle);
        }
        return *this;
    }

    FileHandle get() const { return handle_; }
    explicit operator bool() const { return handle_ != kInvalidHandle; }
    void reset()
    {
        if (handle_ != kInvalidHandle)
            FileClose(std::exchange(handle_, kInvalidHandle));
    }
    // Closes it now, for a caller to whom the close's outcome counts (a write the disk refuses
    // late); false with errno set when it failed. The handle is gone either way.
    bool close();

  private:
    FileHandle handle_ = kInvalidHandle;
};

// The path as the disk wants it: every "\" becomes "/".
std::string DiskPath(const std::string& path);

FileHandle FileOpen(const std::string& path, FileAccess access, FileDisposition disposition);
// Reads up to count bytes; -1 on failure, 0 at the end.
std::int64_t FileRead(FileHandle handle, void* buffer, std::size_t count);
// Moves the next read to byte `offset` from the start; false when the file cannot seek there.
bool FileSeek(FileHandle handle, std::int64_t offset);
// Writes all bytes; false unless every byte was written.
bool FileWriteAll(FileHandle handle, const void* data, std::size_t count);

// The whole file's bytes, or the errno of what failed; a file of more than `largest` bytes fails
// with EFBIG before any of it is read.
std::expected<std::string, int> FileReadAll(const std::string& path,
                                            std::int64_t largest = std::numeric_limits<std::int64_t>::max());

bool FileExists(const std::string& path);   // exists and is not a folder
bool FolderExists(const std::string& path); // exists and is a folder
bool FileDelete(const std::string& path);

// Sizes in bytes; a folder's is 0. Times are FILETIMEs: 100 ns since 1601-01-01 UTC.
bool FileSizeByName(const std::string& path, std::int64_t& size);
bool FileSizeByHandle(FileHandle handle, std::int64_t& size);
// What one query of an open file tells.
struct FileFacts {
    bool folder = false;
    std::int64_t size = 0;
    std::int64_t writeTime = 0;
};
bool FileFactsByHandle(FileHandle handle, FileFacts& facts);
// The same from a stat the caller already made.
FileFacts FileFactsOf(const struct stat& info);

// From the file's nanosecond times; creation time is the status-change time on POSIX.
struct FileTimes {
    std::int64_t creation = 0;
    std::int64_t access = 0;
    std::int64_t write = 0;
};
bool FileTimesGet(const std::string& path, FileTimes& times);

} // namespace qvn
