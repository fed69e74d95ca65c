#include "project/project_lock.h"

#include "platform/file_ops.h"

#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace qvn {

namespace {

// The lock paths this process holds; a second flock of the same file would fail.
std::mutex heldGuard;
std::set<std::string> heldHere;

} // namespace

std::string ProjectLockPath(const std::string& projectPath)
{
    return projectPath + ".lock";
}

ProjectLock::ProjectLock(const std::string& projectPath) : lockPath_(DiskPath(ProjectLockPath(projectPath)))
{
    fd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        openError_ = errno;
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        lockError_ = errno;
        return;
    }
    held_ = true;
    const std::lock_guard guard(heldGuard);
    heldHere.insert(lockPath_);
}

ProjectLock::~ProjectLock()
{
    if (held_) {
        const std::lock_guard guard(heldGuard);
        heldHere.erase(lockPath_);
    }
    if (fd_ >= 0)
        ::close(fd_);
}

bool ProjectLock::HeldHere(const std::string& projectPath)
{
    const std::lock_guard guard(heldGuard);
    return heldHere.contains(DiskPath(ProjectLockPath(projectPath)));
}

} // namespace qvn
