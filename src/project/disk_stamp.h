#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace qvn {

// Enough of a file's identity to tell that someone wrote it: a save by anyone replaces the file
// (a new inode), an edit in place changes its size or its time.
struct DiskStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t writeNanoseconds = 0;
    bool operator==(const DiskStamp&) const = default;
};
DiskStamp DiskStampOf(const std::string& path);

// The project file as this program last read or wrote it: its stamp then, and a digest of the
// settings and entries it held.
struct ProjectOnDisk {
    DiskStamp stamp;
    std::uint64_t digest = 0;
};

} // namespace qvn
