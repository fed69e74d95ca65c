#include "cli/unattended_run.h"

#include "platform/file_ops.h"
#include "project/password_protection.h"
#include "platform/profile_reader.h"
#include "project/project_file.h"
#include "publish/upload_command.h"
#include "scan/update_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qvn {

namespace {

void Tell(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "Quorvane: %s\n", text.c_str());
    std::fflush(stderr);
}

// An exclusive, non-blocking lock for the length of one run; the kernel releases it when the
// descriptor closes, also when the process dies.
class ProjectLock {
  public:
    explicit ProjectLock(const std::string& lockPath)
    {
        fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            openError_ = errno;
            return;
        }
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
            held_ = true;
        else
            lockError_ = errno;
    }
    ~ProjectLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    bool held() const { return held_; }
    int openError() const { return openError_; }
    bool heldByOther() const { return lockError_ == EWOULDBLOCK; }
    int lockError() const { return lockError_; }

  private:
    int fd_ = -1;
    bool held_ = false;
    int openError_ = 0;
    int lockError_ = 0;
};

bool CanUpload(const ProjectSettings& settings)
{
    return !settings.localFolder.empty() && !settings.server.empty() && !settings.user.empty() &&
           !settings.password.empty();
}

std::string MissingSettingsText(const std::string& projectPath)
{
    const std::string storedPassword = ReadProfileString("general", "password", 4096, projectPath);
    if (IsProtectedPassword(storedPassword))
        return "the password saved in " + projectPath + " cannot be decrypted by this user (its key is in " +
               "the configuration folder of the user who saved it, " + PasswordKeyPath() +
               " here). Nothing was changed. Run Quorvane as that user, or enter the password again in the "
               "project's settings and save.";
    return "the project " + projectPath + " has no local folder, server, user or password, so there is " +
           "nothing to upload with. Nothing was changed. Open it in Quorvane and complete its settings.";
}

} // namespace

std::string ProjectLockPath(const std::string& projectPath)
{
    return projectPath + ".lock";
}

int RunUnattended(Workspace& ws, const std::string& projectPath)
{
    if (!FileExists(projectPath)) {
        Tell("the project file " + projectPath +
             " does not exist or is a folder. Give the path of a saved "
             "project (.qvn).");
        return kRunImpossible;
    }
    const std::string lockPath = ProjectLockPath(projectPath);
    const ProjectLock lock(lockPath);
    if (!lock.held()) {
        if (lock.heldByOther()) {
            Tell("the project " + projectPath +
                 " is being run by another Quorvane right now; this run "
                 "changed nothing. The next run will take up whatever is left.");
            return kRunProjectBusy;
        }
        const int error = lock.openError() != 0 ? lock.openError() : lock.lockError();
        Tell("cannot lock " + lockPath + " (" + std::strerror(error) +
             "). The project's folder must be writable for an unattended run.");
        return kRunImpossible;
    }

    ws.settings.projectPath = projectPath;
    if (!ReadProject(ws))
        return kRunImpossible; // ReadProject has said why
    // Without these the upload would silently do nothing, and saving would drop a password that
    // only another user's key opens.
    if (!CanUpload(ws.settings)) {
        Tell(MissingSettingsText(projectPath));
        return kRunImpossible;
    }
    // Update would only note it on the status line, which nobody watching a cron job sees.
    if (!FolderExists(ws.settings.localFolder)) {
        Tell("the local folder " + ws.settings.localFolder + " of the project " + projectPath +
             " does not exist. Nothing was changed. Check that its disk is mounted, or correct the folder in "
             "the project's settings.");
        return kRunImpossible;
    }
    const int errorLinesBefore = ws.errorLinesLogged;
    RunUpdateCommand(ws);
    RunUploadCommand(ws);
    const bool saved = WriteProject(ws);

    int status = kRunClean;
    if (!saved) {
        Tell("could not save the project file " + projectPath +
             "; it is kept as it was before the run. Check the free space and the rights of its folder.");
        status = kRunWithErrors;
    }
    if (ws.errorLinesLogged != errorLinesBefore)
        status = kRunWithErrors;
    return status;
}

} // namespace qvn
