#pragma once

#include "local/folder_watch.h"
#include "project/project_settings.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace qvn {

// The watch of a project's local folder and when its next Update and upload is due: a burst of
// changes once the project's quiet time has passed without another, or, where the watch cannot
// cover the folder, every poll interval. Whoever holds it sleeps until wakeAt() or until its
// descriptor is readable (then takeEvents()), runs when due() and says how the run went.
// A quiet time as the project file writes it: "2", "0.5".
std::string SecondsText(std::chrono::milliseconds time);

class SiteWatch {
  public:
    using Clock = std::chrono::steady_clock;
    // A busy project (a cron run, the window saving) is tried again after this long.
    static constexpr std::chrono::seconds kBusyRetry{1};

    // Begins watching the project's local folder; the project's own files in it start no run.
    explicit SiteWatch(const ProjectSettings& settings);

    const FolderWatch& folders() const { return *watch_; }
    bool complete() const { return watch_->complete(); }
    std::chrono::milliseconds quietTime() const { return quietTime_; }
    std::chrono::seconds pollInterval() const { return pollInterval_; }
    // Readable while events wait; -1 once the watch is polled.
    int descriptor() const { return watch_->descriptor(); }

    // The first run is done. What changed while it went on came as events; a folder without them
    // gets one more look.
    void firstRunDone();
    // Takes the events that wait; true when the watch has just had to give up and is polled from
    // now on, which is to be told once.
    bool takeEvents();
    bool due() const;
    // When the next run falls due if nothing more changes; none while nothing waits.
    std::optional<Clock::time_point> wakeAt() const;
    // Another run held the project: the run is tried again a moment later.
    void projectBusy();
    // A run took place; settings as they are after it. true when the watch has begun afresh
    // (the folder was moved in the settings, or a folder that went away is back), to be told
    // as at its start.
    bool ran(const ProjectSettings& settings);

  private:
    void follow(const ProjectSettings& settings);

    std::string watchedFolder_;
    std::unique_ptr<FolderWatch> watch_;
    std::chrono::milliseconds quietTime_{};
    std::chrono::seconds pollInterval_{};
    bool pending_ = false;
    Clock::time_point lastChange_{};
    Clock::time_point retryAt_{};
    Clock::time_point nextPoll_{};
};

} // namespace qvn
