// The commands of MainWindow that work on the list: statuses by hand, search, the switch of views,
// the list's own click and double click.
#include "app/log_lines.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/project_list_model.h"
#include "app/status_dialog.h"
#include "project/activity_log.h"
#include "project/workspace.h"

#include <QInputDialog>
#include <QListView>

namespace qvn {

namespace {

constexpr std::size_t kNameColumn = 3; // a file-list line: kind, status, a blank, then the name

} // namespace

void MainWindow::setEntriesOfSelection(FileStatus status)
{
    const QItemSelection selection = listView->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            SetEntryStatus(ws_, row, status);
}

// The status commands act on entries; while the log is shown the lines are no entries.
void MainWindow::changeStatus(int index)
{
    if (showingLog_)
        return;
    if (index == 0) {
        const int current = listCurrentRow();
        if (current < 0)
            return;
        ws_.projectClean = false;
        if (current > ws_.table.lastIndex)
            return;
        const FileStatus status = ws_.table.entries[static_cast<std::size_t>(current)].status;
        if (status == FileStatus::Removed)
            return;
        statusDialog->setExchangeValue(static_cast<int>(status));
    } else {
        ws_.projectClean = false;
        statusDialog->setExchangeValue(static_cast<int>(FileStatus::Unchanged));
    }
    statusDialog->exec();
    const int chosen = statusDialog->exchangeValue();
    if (chosen == StatusDialog::kNoStatus)
        return;
    if (index == 0) {
        setEntriesOfSelection(static_cast<FileStatus>(chosen));
        return;
    }
    for (int row = 0; row < listCount(); ++row)
        SetEntryStatus(ws_, row, static_cast<FileStatus>(chosen));
}

void MainWindow::setStatusByKey(int index)
{
    if (showingLog_ || listCurrentRow() < 0)
        return;
    ws_.projectClean = false;
    setEntriesOfSelection(static_cast<FileStatus>(index - 1));
}

bool MainWindow::rowContains(int row, const std::string& text) const
{
    return lines_->line(row).find(text) != std::string::npos;
}

void MainWindow::search()
{
    if (listCount() == 0)
        return;
    bool answered = false;
    const QString answer =
        QInputDialog::getText(this, "Quorvane", BoxText(language_.LanguageText(Message::SearchPrompt)),
                              QLineEdit::Normal, QString::fromStdString(lastSearch_), &answered);
    lastSearch_ = answered ? answer.toStdString() : std::string();
    int start = -1;
    const int current = listCurrentRow();
    if (current >= 0)
        start = rowContains(current, lastSearch_) ? current + 1 : current;
    searchFrom(lastSearch_, start);
}

void MainWindow::searchAgain()
{
    if (lastSearch_.empty()) {
        search();
        return;
    }
    const int current = listCurrentRow();
    if (current >= 0)
        searchFrom(lastSearch_, current + 1);
}

void MainWindow::searchFrom(const std::string& searchText, int startRow)
{
    if (listCount() == 0 || searchText.empty())
        return;
    startRow = std::max(startRow, 0);
    QItemSelectionModel* selection = listView->selectionModel();
    const QModelIndex current = listView->currentIndex();
    if (current.isValid())
        selection->select(current, QItemSelectionModel::Deselect);
    // From the start line down, then from the top, as a site owner's other tools search.
    for (int pass = 0; pass < 2; ++pass) {
        const int from = pass == 0 ? startRow : 0;
        const int to = pass == 0 ? listCount() : std::min(startRow, listCount());
        for (int row = from; row < to; ++row) {
            if (rowContains(row, searchText)) {
                const QModelIndex found = lines_->index(row);
                selection->setCurrentIndex(found, QItemSelectionModel::Select);
                listView->scrollTo(found);
                if (pass == 1)
                    ws_.status.ShowStatus(language_.LanguageText(Message::SearchWrapped));
                return;
            }
        }
    }
    // Nothing anywhere: the first line becomes current, unselected, and the status line says so.
    selection->setCurrentIndex(lines_->index(0), QItemSelectionModel::NoUpdate);
    listView->scrollTo(lines_->index(0));
    ws_.status.ShowStatus(language_.LanguageTextArgs(Message::SearchNotFound, {searchText}));
}

void MainWindow::switchView()
{
    if (showingLog_) {
        SortTable(ws_); // the table comes back sorted, as the runs leave it
        showFileList();
    } else {
        showLog();
    }
    ws_.status.ShowStatus("fertig");
}

void MainWindow::deleteLog()
{
    DeleteLog(ws_);
}

void MainWindow::showCurrentLineNumber()
{
    const int current = listCurrentRow();
    // A run that works away owns the status line; its list follows it row by row.
    if (showingLog_ || current < 0 || away_)
        return;
    ws_.status.ShowStatus(std::to_string(current + 1) + " / " + std::to_string(listCount()));
}

void MainWindow::openCurrentLine()
{
    if (showingLog_)
        jumpToLogLineEntry();
    else
        changeStatus(0);
}

// From a transfer line of the log to the entry it names in the file list.
void MainWindow::jumpToLogLineEntry()
{
    const int current = listCurrentRow();
    if (current < 0)
        return;
    const std::string name = TransferLineName(listLine(current));
    if (name.empty())
        return;
    switchView();
    for (int row = 0; row < listCount(); ++row) {
        const std::string line = lines_->line(row);
        if (line.size() >= kNameColumn && line.compare(kNameColumn, std::string::npos, name) == 0) {
            listSetCurrentRow(row);
            return;
        }
    }
}

} // namespace qvn
