#pragma once

#include "project/project_lock.h"
#include "project/workspace.h"
#include "publish/upload_outcome.h"

#include <cstdio>
#include <functional>
#include <string>

namespace qvn {

// Exit statuses of an unattended run, as cron sees them.
inline constexpr int kRunClean = 0;       // no "ERROR: " line and the project was saved
inline constexpr int kRunWithErrors = 1;  // an "ERROR: ", "skip " or "conflict " line, or not saved
inline constexpr int kRunImpossible = 2;  // the project could not be opened at all
inline constexpr int kRunProjectBusy = 3; // another run holds the project; nothing was changed

// "Quorvane: " and the text on standard error, after what standard output holds so far: the one
// way the runs without a window tell what keeps them from their work.
void TellOnStandardError(const std::string& text);

// Opens the project and tells on standard error each thing that keeps it from a run on the
// server; false when it cannot run. With passwordVariable the password comes from there.
bool OpenForUpload(Workspace& ws, const std::string& projectPath, const std::string& passwordVariable = {});
// True when the project file is missing, which it tells on standard error.
bool TellIfMissing(const std::string& projectPath);

struct UnattendedOptions {
    std::string trustedKey;       // a server key to trust in this run ("sha256//..." or "SHA256:...")
    std::string passwordVariable; // the password from this environment variable, and none saved
    // For runs that follow changes: no connection when Update finds nothing to upload, no save
    // when nothing changed, and a busy project passes without a word.
    bool onlyWhenChanged = false;
    // Called once the project is open and locked, before Update looks at the folder: a watch begun
    // there sees every change that this run's Update may not.
    std::function<void()> beforeUpdate;
};

// Opens the project, runs Update and the upload, saves the project. A run never goes on beside
// another run or a window that is running or saving the same project: it does not wait but
// changes nothing and returns kRunProjectBusy. Problems outside the log are told on standard error.
// What the upload did goes to outcome where one is given.
int RunUnattended(Workspace& ws, const std::string& projectPath, const UnattendedOptions& options,
                  UploadOutcome* outcome = nullptr);
int RunUnattended(Workspace& ws, const std::string& projectPath, const std::string& trustedKey = {});

// The same checks and Update in memory, then the operation lines the upload would log, one a line
// on out. Nothing is sent, saved, locked or logged to a file. kRunClean, or kRunImpossible as above,
// also where the run would stop after Update (too many removals): it says why instead of the plan.
// In safe mode it logs in to list the folders the run would check, and gives their conflict lines
// first and kRunWithErrors where there are any, as the run would.
int RunDryRun(Workspace& ws, const std::string& projectPath, std::FILE* out,
              const std::string& passwordVariable = {});

} // namespace qvn
