#pragma once

#include <cerrno>
#include <string>

namespace qvn {

// The file beside the project that whoever writes the project holds locked: the window for each
// run and save, an unattended run for its whole length.
std::string ProjectLockPath(const std::string& projectPath);

// An exclusive, non-blocking lock on a project; the kernel releases it when the descriptor
// closes, also when the process dies.
class ProjectLock {
  public:
    explicit ProjectLock(const std::string& projectPath);
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    bool held() const { return held_; }
    // Whether this process holds the lock of the project right now.
    static bool HeldHere(const std::string& projectPath);
    bool heldByOther() const { return lockError_ == EWOULDBLOCK; }
    // Why the lock is not held (errno of the open or of the lock), 0 when it is.
    int error() const { return openError_ != 0 ? openError_ : lockError_; }

  private:
    std::string lockPath_;
    int fd_ = -1;
    bool held_ = false;
    int openError_ = 0;
    int lockError_ = 0;
};

} // namespace qvn
