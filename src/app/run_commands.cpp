// The runs of MainWindow: Update, the upload with its plan beforehand and its summary afterwards,
// and the progress bar beside the status line while they work.
#include "app/away_run.h"
#include "app/elided_label.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/plan_dialog.h"
#include "app/project_list_model.h"
#include "app/run_report.h"
#include "lang/counted_text.h"
#include "project/upload_journal.h"
#include "publish/plan_conflicts.h"
#include "publish/run_progress.h"
#include "publish/server_copies.h"
#include "publish/session_factory.h"
#include "publish/upload_command.h"
#include "scan/update_command.h"
#include "scan/update_summary.h"

#include <QListView>
#include <QProgressBar>
#include <algorithm>
#include <chrono>
#include <utility>

namespace qvn {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

void MainWindow::beginProgress(Run run)
{
    activeRun_ = run;
    stopRequested_ = false;
    runEntry_ = -1;
    progressBar->setValue(0);
    progressBar->setFormat(QString());
    progressBar->show();
    placeStatusLine();
}

void MainWindow::endProgress()
{
    activeRun_ = Run::None;
    progressBar->hide();
    placeStatusLine();
}

void MainWindow::entryInProgress(std::int32_t index, std::int32_t count)
{
    runEntry_ = index;
    runEntries_ = count;
    if (activeRun_ == Run::Upload && meter_)
        meter_->entryStarted(index);
    if (!batching_)
        showRunProgress();
}

void MainWindow::transferProgress(std::int64_t sent, std::int64_t total)
{
    (void)total;
    if (activeRun_ != Run::Upload || !meter_)
        return;
    meter_->fileBytes(sent);
    if (!batching_)
        showUploadProgress();
}

void MainWindow::showRunProgress()
{
    // The file list follows the entry being worked on.
    if (!showingLog_ && lines_->showsEntries() && runEntry_ >= 0 && followRun_)
        listSetCurrentRow(runEntry_);
    if (activeRun_ == Run::Update && runEntries_ > 0 && runEntry_ >= 0) {
        progressBar->setValue(
            static_cast<int>((static_cast<std::int64_t>(runEntry_) + 1) * 1000 / runEntries_));
        progressBar->setFormat(QString::fromStdString(CountedText(language_.LanguageTextArgs(
            Message::UpdateProgress, {std::to_string(runEntry_ + 1), std::to_string(runEntries_)}))));
    } else if (activeRun_ == Run::Upload && meter_) {
        showUploadProgress();
    }
}

bool MainWindow::rowInView(int row) const
{
    const QRect place = listView->visualRect(lines_->index(row));
    return place.isValid() && listView->viewport()->rect().intersects(place);
}

void MainWindow::beginBatch()
{
    batching_ = true;
    // Where the user has scrolled away from the run's row, the list stays where the user put it.
    const int runRow = showingLog_ ? listCount() - 1 : listCurrentRow();
    followRun_ = runRow < 0 || rowInView(runRow);
}

void MainWindow::endBatch()
{
    batching_ = false;
    lines_->appendLogLines(std::exchange(batchLogLines_, {}));
    if (showingLog_ && followRun_ && listCount() > 0 && listCurrentRow() != listCount() - 1)
        listSetCurrentRow(listCount() - 1);
    if (activeRun_ != Run::None)
        showRunProgress();
}

void MainWindow::runAway(const std::function<void(Workspace&)>& work)
{
    const bool wasEnabled = inputEnabled();
    setInputEnabled(false);
    AwayRun run(ws_, {[this] { beginBatch(); }, [this] { endBatch(); },
                      [this](std::vector<std::string> lines) { showLogLines(std::move(lines)); }});
    away_ = &run;
    run.carryOut(work);
    away_ = nullptr;
    setInputEnabled(wasEnabled);
    showUnsavedMark();
    refreshExcluded();
}

void MainWindow::showUploadProgress()
{
    meter_->setNow(Clock::now());
    progressBar->setValue(meter_->permille());
    const QString text = QString::fromStdString(meter_->text(language_));
    progressBar->setFormat(text);
    progressBar->setToolTip(text);
}

void MainWindow::runUpdate()
{
    withProjectLocked([&] { updateWithProgress(); });
}

void MainWindow::runUpload()
{
    withProjectLocked([&] { uploadWithPlan(); });
}

void MainWindow::runUpdateAndUpload()
{
    withProjectLocked([&] {
        updateWithProgress();
        uploadWithPlan();
    });
}

UpdateSummary MainWindow::updateWithProgress(const std::function<void(const Workspace&)>& beforeUpdate)
{
    beginProgress(Run::Update);
    UpdateSummary summary;
    runAway([&](Workspace& project) {
        if (beforeUpdate)
            beforeUpdate(project);
        summary = RunUpdateCommand(project);
    });
    endProgress();
    // The summary takes the place of "Done" only; any other end (no folder, no files) says more.
    if (summary.end == UpdateEnd::Completed)
        ws_.status.ShowStatus(UpdateSummaryLine(summary, language_));
    return summary;
}

// The plan is made once the project is locked and caught up with the disk, so it is the one run.
std::optional<std::string> MainWindow::uploadWithPlan()
{
    // Without the settings the command refuses silently, so there is nothing to plan either.
    if (!UploadSettingsComplete(ws_.settings) || !offerAdoption())
        return std::nullopt;
    const UploadPlan planned = PlanUpload(ws_.table, ws_.settings);
    std::optional<PlanChoice> choice = ConfirmUploadPlan(
        this, planned, language_, ws_.settings.planOnlyForRemovals, planConflictsToAsk(planned));
    if (!choice)
        return std::nullopt;
    ws_.settings.planOnlyForRemovals = choice->onlyForRemovals;
    for (const ServerConflict& conflict : choice->overwrite)
        OverwriteServerChange(choice->plan, conflict);
    for (const ServerConflict& conflict : choice->keep)
        KeepServerCopy(ws_, choice->plan, conflict);
    if (!choice->fetch.empty()) {
        SiteRules rules = ProjectSiteRules(ws_.settings);
        for (const ServerConflict& conflict : choice->fetch)
            choice->plan.serverCopies.push_back(
                {conflict.index, conflict.server.size,
                 rules.verdictOf(ServerCopyName(conflict.fileName), false).excluded()});
    }
    return carryOutUpload(choice->plan);
}

std::string MainWindow::carryOutUpload(const UploadPlan& plan, std::size_t* heldBack)
{
    meter_ = std::make_unique<UploadMeter>(plan, Clock::now());
    beginProgress(Run::Upload);
    UploadOutcome outcome;
    runAway([&](Workspace& project) {
        const HeldJournal journal(project); // a window killed before its save forgets nothing sent
        outcome = RunUploadCommand(project, plan);
    });
    endProgress();
    meter_.reset();
    if (heldBack)
        *heldBack = outcome.conflicts.size();

    // A stop the user asked for is told as that, and the step it cut short is no failure of the
    // site's (the log keeps its line all the same); failures before the stop still get their box.
    const bool stopped = outcome.end == RunEnd::Cancelled;
    const std::string done =
        stopped
            ? CountedText(language_.LanguageTextArgs(
                  Message::RunStopped, {std::to_string(outcome.filesSent), std::to_string(plan.filesSent)}))
            : SummaryLine(outcome, language_);
    ws_.status.ShowStatus(done);
    const bool failedOnItsOwn =
        std::any_of(outcome.failures.begin(), outcome.failures.end(), [](const FailedEntry& failed) {
            return !failed.failure || failed.failure->error != SessionError::Cancelled;
        });
    if (failedOnItsOwn && ShowRunFailure(this, outcome, language_))
        showLogLine(outcome.failures.front().logLine);
    return done;
}

// Safe mode's files changed on the server, for the plan to ask about. A look that fails asks
// nothing: the run looks again, and stops there with the failure if it must.
std::vector<ServerConflict> MainWindow::planConflictsToAsk(const UploadPlan& plan)
{
    if (!ws_.settings.safeMode)
        return {};
    const std::unique_ptr<RemoteSession> session =
        MakeSession(ws_.settings, {ws_.screen, ws_.cancelRequested});
    SessionResult<std::vector<ServerConflict>> conflicts = FindPlanConflicts(ws_, plan, *session);
    return conflicts ? std::move(*conflicts) : std::vector<ServerConflict>{};
}

void MainWindow::escapePressed()
{
    if (activeRun_ != Run::Upload) {
        if (!away_) // an Update that works away cannot be stopped, as on the window's thread
            ws_.cancelRequested = true;
        return;
    }
    if (askingToStop_ || stopRequested_ || ws_.cancelRequested)
        return;
    askingToStop_ = true;
    const bool stop = AskYesNoBox(this, "Quorvane", language_.LanguageText(Message::StopQuestion), false);
    askingToStop_ = false;
    // The run may have ended while the question was open.
    if (!stop || activeRun_ != Run::Upload)
        return;
    stopRequested_ = true;
    if (away_)
        away_->requestStop();
    else
        ws_.cancelRequested = true;
}

// The log with its lineNumber-th line (counting from 1) as the current one. The log shows the
// lines of this program run, so a line's number is its row; a log that another program replaced
// meanwhile may be shorter.
void MainWindow::showLogLine(std::int64_t lineNumber)
{
    if (!showingLog_)
        showLog();
    if (lineNumber >= 1 && lineNumber <= listCount())
        listSetCurrentRow(static_cast<int>(lineNumber - 1));
    listView->setFocus();
}

} // namespace qvn
