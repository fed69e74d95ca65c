// What MainWindow draws of what the engine reports: its copy of the table, the log lines, the view
// in front.
#include "app/background_preview.h"
#include "app/details_model.h"
#include "app/log_lines.h"
#include "app/main_window.h"
#include "app/project_list_model.h"

#include <QAction>

namespace qvn {

void MainWindow::tableReplaced(const FileTable& table)
{
    // Shown whichever view is in front, as a new table always was.
    lines_->showTable(table);
    details_->showTable(table);
    showUnsavedMarkSoon();
    refreshExcluded();
}

void MainWindow::entryChanged(std::int32_t index, const FileEntry& entry)
{
    lines_->changeEntry(index, entry);
    details_->changeEntry(index, entry);
    showUnsavedMarkSoon();
}

void MainWindow::logLineWritten(const std::string& line)
{
    if (!showingLog_)
        return;
    if (batching_) {
        batchLogLines_.push_back(line);
        return;
    }
    lines_->appendLogLine(line);
    listSetCurrentRow(listCount() - 1);
}

void MainWindow::logDeleted()
{
    batchLogLines_.clear();
    if (showingLog_)
        lines_->showLogLines({});
}

void MainWindow::viewWanted(ProjectView view)
{
    if (view == ProjectView::Log)
        showLog();
    else
        showFileList();
}

void MainWindow::showLog()
{
    showLogLines(ReadShownLogLines(ws_.settings.logPath));
}

void MainWindow::showLogLines(std::vector<std::string> lines)
{
    batchLogLines_.clear(); // the lines shown hold them
    lines_->showLogLines(std::move(lines));
    followRun_ = true; // a view shown anew starts at the run's place
    switchViewAction->setText(QString::fromStdString(language_.LanguageText(Message::ShowFileListCommand)));
    listFitWidth();
    showingLog_ = true;
    showListOrDetails();
}

void MainWindow::showFileList()
{
    if (!lines_->showsEntries())
        lines_->showEntries();
    followRun_ = true;
    switchViewAction->setText(QString::fromStdString(language_.LanguageText(Message::ShowLogCommand)));
    listFitWidth();
    showingLog_ = false;
    showListOrDetails();
}

void MainWindow::refreshExcluded()
{
    if (away_)
        return; // the project is with the run
    if (!showExcludedAction->isChecked() || ws_.settings.localFolder.empty()) {
        if (lines_->holdsExcluded())
            lines_->showExcluded({}, {});
        return;
    }
    if (!excludedPreview_)
        excludedPreview_ = new BackgroundPreview(this, [this](const RulesPreview& preview) {
            lines_->showExcluded(preview.excluded,
                                 QString::fromStdString(language_.LanguageText(Message::ExcludedByRule)));
        });
    // Only the exclusions are shown, so no entry needs looking at for protection.
    excludedPreview_->start(ws_.settings, nullptr);
}

} // namespace qvn
