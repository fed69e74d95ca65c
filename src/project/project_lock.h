#pragma once

#include "platform/file_ops.h"

#include <cerrno>
#include <string>

namespace qvn {

// The file beside the project that older versions locked. It is never made now, only kept out of
// the site, where an upgrade may have left one.
std::string ProjectLockPath(const std::string& projectPath);

// An exclusive, non-blocking lock on a project, held on the project file itself: no file that
// anyone may delete carries it. Whoever writes the project holds it: the window for each run and
// save, an unattended run for its whole length. The kernel releases it when the descriptor closes,
// also when the process dies. A save by the holder moves the lock to the file that takes the
// project's place (see ReplacementLock). A project file that is not there has nothing to lock and
// counts as held: what is written in its place is locked before it appears.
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
    friend class ReplacementLock;

    std::string projectPath_; // as a disk path
    OwnedFile file_;
    bool held_ = false;
    int openError_ = 0;
    int lockError_ = 0;
};

// A save's part in the lock. Where this process holds the project's lock, the replacement is
// locked before it is renamed into place, so nobody can lock the new file in between; once it is
// in place the lock moves to it and the old file, no longer the project, is let go.
class ReplacementLock {
  public:
    ReplacementLock(const std::string& projectPath, FileHandle replacement);
    ReplacementLock(const ReplacementLock&) = delete;
    ReplacementLock& operator=(const ReplacementLock&) = delete;

    // False when the project is locked here and its replacement could not be: saving it then
    // would hand the project to whoever locks it next.
    bool ready() const { return ready_; }
    // The replacement now is the project file.
    void committed();

  private:
    std::string projectPath_;
    OwnedFile copy_; // a descriptor of its own, so the lock outlives the writer's handle
    bool ready_ = true;
};

} // namespace qvn
