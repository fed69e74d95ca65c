#include "project/project_lock.h"

#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qvn {

std::string ProjectLockPath(const std::string& projectPath)
{
    return projectPath + ".lock";
}

ProjectLock::ProjectLock(const std::string& projectPath)
{
    fd_ = ::open(DiskPath(ProjectLockPath(projectPath)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        openError_ = errno;
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        held_ = true;
    else
        lockError_ = errno;
}

ProjectLock::~ProjectLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace qvn
