#include "project/project_lock.h"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {

namespace {

// The locks this process holds, by project path; a second flock of the same file would fail.
std::mutex heldGuard;
std::map<std::string, ProjectLock*> heldHere;

// A save by another holder may put a new file in place between the open and the lock; each try
// after that finds the new file.
constexpr int kTries = 100;

bool SameFile(int file, const std::string& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(file, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

std::string ProjectLockPath(const std::string& projectPath)
{
    return projectPath + ".lock";
}

ProjectLock::ProjectLock(const std::string& projectPath) : projectPath_(DiskPath(projectPath))
{
    for (int tries = 0; tries < kTries && !held_; ++tries) {
        // Non-blocking, so a FIFO in the project's place cannot hang the open.
        OwnedFile file(::open(projectPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!file && errno != ENOENT) {
            openError_ = errno;
            return;
        }
        if (file && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            lockError_ = errno;
            return;
        }
        // The file locked must still be the project's, or the lock guards nothing.
        if (!file ? ::access(projectPath_.c_str(), F_OK) != 0 : SameFile(file.get(), projectPath_)) {
            file_ = std::move(file);
            held_ = true;
        }
    }
    if (!held_) {
        lockError_ = EWOULDBLOCK; // replaced at every try: someone else keeps saving it
        return;
    }
    const std::lock_guard guard(heldGuard);
    heldHere[projectPath_] = this;
}

ProjectLock::~ProjectLock()
{
    if (held_) {
        const std::lock_guard guard(heldGuard);
        heldHere.erase(projectPath_);
    }
}

bool ProjectLock::HeldHere(const std::string& projectPath)
{
    const std::lock_guard guard(heldGuard);
    return heldHere.contains(DiskPath(projectPath));
}

ReplacementLock::ReplacementLock(const std::string& projectPath, FileHandle replacement)
    : projectPath_(DiskPath(projectPath))
{
    if (!ProjectLock::HeldHere(projectPath))
        return;
    copy_ = OwnedFile(::fcntl(replacement, F_DUPFD_CLOEXEC, 0));
    ready_ = copy_ && ::flock(copy_.get(), LOCK_EX | LOCK_NB) == 0;
}

void ReplacementLock::committed()
{
    if (!copy_)
        return;
    const std::lock_guard guard(heldGuard);
    const auto holder = heldHere.find(projectPath_);
    if (holder != heldHere.end())
        holder->second->file_ = std::move(copy_);
}

} // namespace qvn
