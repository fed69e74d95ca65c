#pragma once

#include <cstdint>
#include <string>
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

  private:
    FileHandle handle_ = kInvalidHandle;
};

// The path as the disk wants it: every "\" becomes "/".
std::string DiskPath(const std::string& path);

FileHandle FileOpen(const std::string& path, FileAccess access, FileDisposition disposition);
// Reads up to count bytes; -1 on failure, 0 at the end.
std::int64_t FileRead(FileHandle handle, void* buffer, std::size_t count);
// Writes all bytes; false unless every byte was written.
bool FileWriteAll(FileHandle handle, const void* data, std::size_t count);

// The whole file's bytes; false (content untouched) when it cannot be read.
bool FileReadAll(const std::string& path, std::string& content);

// Attribute bits as the platform's directory flag (16) would give them; -1 on failure.
inline constexpr std::int32_t kAttributeDirectory = 16;
inline constexpr std::int32_t kAttributeNormal = 128;
std::int32_t FileAttributesGet(const std::string& path);
bool FileExists(const std::string& path);   // exists and is not a folder
bool FolderExists(const std::string& path); // exists and is a folder
bool FileDelete(const std::string& path);

bool FileSizeByName(const std::string& path, std::int32_t& low, std::int32_t& high);
bool FileSizeByHandle(FileHandle handle, std::int32_t& low, std::int32_t& high);
// What one query of an open file tells, in the forms the queries by name give: attribute bits,
// size and last-write time (FILETIME halves).
struct FileFacts {
    std::int32_t attributes = -1;
    std::int32_t sizeL = 0;
    std::int32_t sizeH = 0;
    std::int32_t writeL = 0;
    std::int32_t writeH = 0;
};
bool FileFactsByHandle(FileHandle handle, FileFacts& facts);

// FILETIME halves (100 ns since 1601-01-01 UTC) from the file's nanosecond times. Creation time
// is the status-change time on POSIX.
bool FileTimesGet(const std::string& path, std::int32_t& creationLow, std::int32_t& creationHigh,
                  std::int32_t& accessLow, std::int32_t& accessHigh, std::int32_t& writeLow,
                  std::int32_t& writeHigh);

std::string CurrentFolderGet(); // always ends in a separator
bool CurrentFolderSet(const std::string& path);

// Long-path forms: pure text functions that only act when IsWindowsNT is set. POSIX has no
// long-path prefix, so the operations above never apply them.
std::string ToLongPath(const std::string& path);
std::string ToPlainPath(const std::string& path);

} // namespace qvn
