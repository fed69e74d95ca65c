#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvn {

enum class FileStatus : std::int32_t { Ignore = -1, Unchanged = 0, Modified = 1, Remove = 2, Removed = 3 };

// What the server's own listing of its folder showed of an entry right after this program last
// sent or made it: a later listing that shows anything else means someone changed the server.
struct ServerStamp {
    bool known = false;
    std::int64_t size = -1;     // as the listing gives it; -1 where it gives none
    std::int64_t modified = -1; // seconds since 1970-01-01 UTC; -1 where the listing gives none

    bool operator==(const ServerStamp&) const = default;
};

// One file or folder below the local folder, with what the program last knew of it.
struct FileEntry {
    FileStatus status = FileStatus::Unchanged;
    bool folder = false;
    // Added by Update and not uploaded since: what the server has never had, as opposed to what
    // changed there.
    bool neverUploaded = false;
    std::int64_t size = 0;      // bytes; -1 for a folder
    std::int64_t writeTime = 0; // last write, in 100 ns since 1601-01-01 UTC
    // The CRC-32's bit pattern, signed as the checksum functions give it; -1 means no checksum
    // (a folder, or a file that could not be read).
    std::int32_t crc32 = 0;
    std::string fileName; // relative to the local folder, "\" between parts
    ServerStamp serverStamp{};
};

// The entries of the open project. entries.size() is the capacity; lastIndex + 1 entries are used.
struct FileTable {
    std::vector<FileEntry> entries;
    std::int32_t lastIndex = -1;

    std::int32_t count() const { return lastIndex + 1; }
};

void ClearTable(FileTable& table);
void AddEntry(FileTable& table, const FileEntry& entry);
void AddEntry(FileTable& table, FileEntry&& entry);
// Room for count entries in all, so that adding them moves none.
void ReserveEntries(FileTable& table, std::int32_t count);
// The shell sort by name, binary order; the caller shows "Sortiere..." first.
void SortEntriesByName(FileTable& table);

// A relative name made of real parts ("\" or "/" between them), none empty, "." or "..", and no
// control character: a name that cannot reach outside the local or the remote folder, nor end a
// line of the project file or a command to the server.
bool IsSafeFileName(std::string_view name);

char StatusCharacter(FileStatus status); // "I", "-", "M", "X", "+"; a blank for any other code
// Kind, status, a blank, then the name: "dM images\logo.gif".
std::string ListLine(const FileEntry& entry);

} // namespace qvn
