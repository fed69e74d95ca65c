/*
 * Turns changes in a project's local folder into times at which a run is due. Taking events marks
 * a change as pending and restarts the quiet time; once the watch no longer covers the folder, a
 * fixed poll interval sets further runs. due and wakeAt read the same times, so a change to one
 * must be matched in the other. After a run the holder calls ran, which clears the pending change
 * and begins a new watch when the folder differs or has come back.
 */
#include "local/site_watch.h"

#include "platform/file_ops.h"
#include "platform/file_replacement.h"
#include "project/project_lock.h"
#include "project/upload_journal.h"

#include <algorithm>
#include <filesystem>

namespace qvn {
namespace {

// The project's own files (project, log, lock, an upload's journal, a save's temporary) when they
// lie inside the folder: each run writes them, and their changes must not start the next.
FolderWatch::Ignored ProjectFilesIn(const ProjectSettings& settings)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(settings.localFolder, error);
    const fs::path project = fs::weakly_canonical(fs::absolute(settings.projectPath, error), error);
    const fs::path relative = project.parent_path().lexically_relative(root);
    if (relative.empty() || relative.begin()->string() == "..")
        return {};
    // For the folder /srv/site and a project in /srv/site/conf this is "conf/"; for a project
    // directly in the folder it is empty, so that every path passes the prefix test.
    const std::string folder = relative == "." ? std::string() : relative.generic_string() + "/";
    const std::string projectName = project.filename().string();
    const std::string logName = fs::path(settings.logPath).filename().string();
    const std::string lockName = fs::path(ProjectLockPath(project.string())).filename().string();
    const std::string journalName = fs::path(UploadJournalPath(project.string())).filename().string();
    // Captures copies, because the watch calls this after the strings here are gone.
    return [=](std::string_view path) {
        if (!path.starts_with(folder))
            return false;
        const std::string_view name = path.substr(folder.size());
        return name == projectName || name == logName || name == lockName || name == journalName ||
               IsReplacementTemporary(name, projectName);
    };
}

} // namespace

std::string SecondsText(std::chrono::milliseconds time)
{
    const auto count = time.count();
    std::string text = std::to_string(count / 1000);
    if (count % 1000 != 0)
        text += "." + std::to_string(count % 1000 / 100);
    return text;
}

SiteWatch::SiteWatch(const ProjectSettings& settings)
{
    follow(settings);
}

void SiteWatch::follow(const ProjectSettings& settings)
{
    watchedFolder_ = settings.localFolder;
    watch_ = std::make_unique<FolderWatch>(
        settings.localFolder, static_cast<std::size_t>(settings.maxWatchedFolders), ProjectFilesIn(settings));
    quietTime_ = std::chrono::milliseconds(settings.quietMilliseconds);
    pollInterval_ = std::chrono::seconds(settings.pollSeconds);
    if (!complete())
        nextPoll_ = Clock::now() + pollInterval_;
}

void SiteWatch::firstRunDone()
{
    pending_ = !complete();
    lastChange_ = Clock::now();
    if (!complete())
        nextPoll_ = lastChange_ + pollInterval_;
}

bool SiteWatch::takeEvents()
{
    if (!complete())
        return false;
    if (watch_->takeEvents()) {
        pending_ = true;
        lastChange_ = Clock::now();
    }
    // Taking the events can itself end the coverage, so it is asked again. The check at the top
    // makes later calls return false, which keeps the notice to one.
    if (complete())
        return false;
    nextPoll_ = Clock::now() + pollInterval_;
    return true;
}

bool SiteWatch::due() const
{
    const auto now = Clock::now();
    if (pending_ && now >= lastChange_ + quietTime_ && now >= retryAt_)
        return true;
    return !complete() && now >= nextPoll_;
}

std::optional<SiteWatch::Clock::time_point> SiteWatch::wakeAt() const
{
    std::optional<Clock::time_point> wakeAt;
    // With a change at 10 s, a quiet time of 2 s and a retry at 12.5 s this gives 12.5 s; a poll
    // due at 12.2 s would then come first.
    if (pending_)
        wakeAt = std::max(lastChange_ + quietTime_, retryAt_);
    if (!complete())
        wakeAt = wakeAt ? std::min(*wakeAt, nextPoll_) : nextPoll_;
    return wakeAt;
}

void SiteWatch::projectBusy()
{
    pending_ = true;
    // lastChange_ stays as it is, so the retry does not wait out another quiet time.
    retryAt_ = Clock::now() + kBusyRetry;
}

bool SiteWatch::ran(const ProjectSettings& settings)
{
    const bool polled = !complete();
    pending_ = false;
    if (polled)
        nextPoll_ = Clock::now() + pollInterval_;
    const bool moved = settings.localFolder != watchedFolder_;
    // Depends on the wording of FolderWatch's shortfall text: if that ending changes, a returned
    // folder is no longer noticed here.
    const bool back =
        polled && FolderExists(watchedFolder_) && watch_->shortfall().ends_with("removed or moved");
    quietTime_ = std::chrono::milliseconds(settings.quietMilliseconds);
    pollInterval_ = std::chrono::seconds(settings.pollSeconds);
    if (!moved && !back)
        return false;
    follow(settings);
    return true;
}

} // namespace qvn
