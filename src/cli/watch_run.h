#pragma once

#include "cli/console_screen.h"
#include "cli/unattended_run.h"
#include "platform/file_ops.h"
#include "project/workspace.h"

#include <string>

namespace qvn {

// SIGINT (Ctrl+C) and SIGTERM counted instead of ending the process, while one of these lives.
class StopRequests {
  public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    int count() const;
    // Readable once a request came; for poll().
    int descriptor() const { return readEnd_.get(); }

  private:
    OwnedFile readEnd_;
    OwnedFile writeEnd_; // the signal handler writes to its number
};

// The console screen of a watch: a second stop request stops the upload under way, as Escape does
// in the window.
class WatchScreen final : public ConsoleScreen {
  public:
    explicit WatchScreen(const StopRequests& stop) : stop_(stop) {}
    void cancelInto(bool* cancelRequested) { cancelRequested_ = cancelRequested; }
    void processMessages() override;

  private:
    const StopRequests& stop_;
    bool* cancelRequested_ = nullptr;
    int told_ = 0;
};

// A first Update and upload as in an unattended run, then the local folder is watched, and each
// burst of changes gets one more, once the project's quiet time has passed without a change.
// Every run takes the project's lock for its own length only, so runs from cron and the window
// fit in between; a busy project is tried again a moment later. Where the watch cannot cover the
// folder it says so once and runs every pollinterval seconds instead. A stop request ends the watch
// after the run under way, the project saved. Gives the status of the last run that took place;
// kRunImpossible when the first one could not run.
int RunWatch(Workspace& ws, const std::string& projectPath, UnattendedOptions options,
             const StopRequests& stop);

} // namespace qvn
