/*
 * Builds a file's stamp from one stat call, which follows symbolic links.
 */
#include "project/disk_stamp.h"

#include "platform/file_ops.h"

#include <sys/stat.h>

namespace qvn {

DiskStamp DiskStampOf(const std::string& path)
{
    struct stat info;
    // Any stat failure, even denied access, gives exists false.
    if (path.empty() || ::stat(DiskPath(path).c_str(), &info) != 0)
        return {};
    // 2 s and 5 ns give 2000000005.
    return {true, info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace qvn
