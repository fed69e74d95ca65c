// Files > Watch the folder: after a first Update and upload, each burst of changes in the local
// folder gets one more once the project's quiet time has passed, as the command line's watch does.
// Each run is the window's own Update and upload on its thread, holding the project's lock for
// its length only, and saves the project, so that a cron run of the same project fits in between.
#include "app/main_window.h"
#include "app/run_report.h"
#include "app/window_watch.h"
#include "lang/counted_text.h"
#include "project/project_file.h"
#include "publish/removal_guard.h"
#include "publish/upload_command.h"
#include "scan/update_summary.h"

#include <QAction>
#include <QApplication>

namespace qvn {

void MainWindow::watchToggled(bool on)
{
    if (on)
        startWatch();
    else
        stopWatch();
}

void MainWindow::startWatch()
{
    const auto giveUp = [this] { watchAction->setChecked(false); };
    if (!UploadSettingsComplete(ws_.settings)) {
        showMessage("Quorvane", language_.LanguageText(Message::WatchNeedsSettings),
                    MessageIcon::Exclamation);
        giveUp();
        return;
    }
    // Each run locks and saves the project's file, so the project needs one.
    if (ws_.settings.projectPath.empty() && saveProject() != SaveOutcome::Written) {
        giveUp();
        return;
    }
    std::unique_ptr<SiteWatch> site;
    bool uploaded = false;
    const bool ran = withProjectLocked([&] {
        // The watch begins before Update looks at the folder: what changes meanwhile comes as events.
        updateWithProgress(
            [&site](const Workspace& project) { site = std::make_unique<SiteWatch>(project.settings); });
        uploaded = uploadWithPlan().has_value();
        saveWatchedRun();
    });
    // A busy project, a plan the user cancelled: the watch does not begin.
    if (!ran || !uploaded || !site) {
        giveUp();
        return;
    }
    site->firstRunDone();
    watch_ = std::make_unique<WindowWatch>(
        std::move(site), WindowWatch::Calls{[this] { runWatched(); }, [this] { tellFallback(); }});
    tellWatch();
}

void MainWindow::stopWatch()
{
    if (!watch_)
        return;
    // No run goes on here: the window takes no command while one does.
    watch_.reset();
    watchAction->setChecked(false);
    ws_.status.ShowStatus(language_.LanguageText(Message::WatchEnded));
}

void MainWindow::tellWatch()
{
    const SiteWatch& site = watch_->site();
    if (!site.complete()) {
        tellFallback();
        return;
    }
    ws_.status.ShowStatus(CountedText(language_.LanguageTextArgs(
        Message::WatchStarted, {site.folders().root(), std::to_string(site.folders().watchedFolders()),
                                SecondsText(site.quietTime())})));
}

// Said once, in a box: a status line would soon be overwritten, and the user must know that
// saves are no longer followed at once.
void MainWindow::tellFallback()
{
    const SiteWatch& site = watch_->site();
    const std::string text = language_.LanguageTextArgs(
        Message::WatchFallback, {site.folders().shortfall(), std::to_string(site.pollInterval().count())});
    ws_.status.ShowStatus(text);
    showMessage("Quorvane", text, MessageIcon::Information);
}

void MainWindow::runWatched()
{
    // A command, a dialog or a menu of the user's goes first; the run follows a moment later.
    if (away_ || !inputEnabled() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        watch_->projectBusy();
        return;
    }
    bool busy = false;
    std::string done;
    withProjectLocked([&] { done = watchedRun(); }, &busy);
    if (busy) {
        watch_->projectBusy();
        ws_.status.ShowStatus(language_.LanguageText(Message::WatchProjectBusy));
        return;
    }
    if (watch_->ran(ws_.settings))
        tellWatch();
    else if (!done.empty())
        ws_.status.ShowStatus(language_.LanguageTextArgs(Message::WatchRunDone, {done}));
}

// Update, then the upload of what it found, without the plan: the user asked for the server to
// follow the folder. Removals the unattended run would refuse (the whole site, more than the cap)
// go to the plan first, which the user confirms or cancels. Files safe mode finds changed on the
// server are left there, as a run without a window leaves them, and the status line says so.
// What the status line is to say.
std::string MainWindow::watchedRun()
{
    const std::int32_t filesBefore = FilesOnTheSite(ws_);
    const UpdateSummary updated = updateWithProgress();
    std::string done = updated.end == UpdateEnd::Completed ? UpdateSummaryLine(updated, language_) : "";
    const UploadPlan plan = PlanUpload(ws_.table, ws_.settings);
    if (!plan.operations.empty()) {
        const RemovalCheck check = CheckRemovals(ws_, plan, filesBefore);
        if (check.verdict == RemovalCheck::Verdict::Allowed) {
            std::size_t heldBack = 0;
            done = carryOutUpload(plan, &heldBack);
            // Marked as before, they are checked again by each run; the plan of F6 lets the user decide.
            if (heldBack > 0)
                done = CountedText(
                    language_.LanguageTextArgs(Message::WatchLeftOnServer, {done, std::to_string(heldBack)}));
        } else {
            ws_.status.ShowStatus(CountedText(
                check.verdict == RemovalCheck::Verdict::EmptiesSite
                    ? language_.LanguageTextArgs(Message::WatchWouldEmptySite, {std::to_string(check.files)})
                    : language_.LanguageTextArgs(
                          Message::WatchOverRemovalCap,
                          {std::to_string(check.removals), std::to_string(ws_.settings.maxRemovals)})));
            done = uploadWithPlan().value_or(std::string());
        }
    }
    return saveWatchedRun() ? done : std::string();
}

// The table as the run left it, so that the next run of another program starts from it; false
// when the save failed, whose reason the status line then keeps.
bool MainWindow::saveWatchedRun()
{
    if (!HasUnsavedChanges(ws_))
        return true;
    const bool written = WriteProject(ws_);
    showUnsavedMark();
    return written;
}

} // namespace qvn
