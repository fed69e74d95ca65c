// What fmMain draws of what the engine reports: its copy of the table, the log lines, the view
// in front.
#include "app/log_lines.h"
#include "app/main_window.h"
#include "app/project_list_model.h"

#include <QAction>

namespace qvn {

void fmMain::tableReplaced(const FileTable& table)
{
    // Shown whichever view is in front, as a new table always was.
    lines_->showTable(table);
}

void fmMain::entryChanged(std::int32_t index, const FileEntry& entry)
{
    lines_->changeEntry(index, entry);
}

void fmMain::logLineWritten(const std::string& line)
{
    if (!showingLog_)
        return;
    lines_->appendLogLine(line);
    listSetCurrentRow(listCount() - 1);
}

void fmMain::logDeleted()
{
    if (showingLog_)
        lines_->showLogLines({});
}

void fmMain::viewWanted(ProjectView view)
{
    if (view == ProjectView::Log)
        showLog();
    else
        showFileList();
}

void fmMain::entryInProgress(std::int32_t index, std::int32_t count)
{
    // The file list follows the entry being worked on.
    (void)count;
    if (!showingLog_ && lines_->showsEntries())
        listSetCurrentRow(index);
}

void fmMain::showLog()
{
    lines_->showLogLines(ReadShownLogLines(ws_.settings.logPath));
    meLog->setText(QString::fromStdString(language_.LanguageText(Message::ShowFileListCommand)));
    listFitWidth();
    showingLog_ = true;
}

void fmMain::showFileList()
{
    if (!lines_->showsEntries())
        lines_->showEntries();
    meLog->setText(QString::fromStdString(language_.LanguageText(Message::ShowLogCommand)));
    listFitWidth();
    showingLog_ = false;
}

} // namespace qvn
