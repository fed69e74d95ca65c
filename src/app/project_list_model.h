#pragma once

#include "project/file_table.h"
#include "scan/rules_preview.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSize>
#include <string>
#include <vector>

namespace qvn {

// Each status in a colour of its own; none for Unchanged.
QVariant StatusColour(FileStatus status);
// The entry's last-write time, in the local time zone.
QDateTime LastWritten(const FileEntry& entry);

// What listView shows: the window's own copy of the table, one line per entry, or the lines of the
// activity log. Every row claims the same size, so the view lays out 100,000 lines without asking
// for each one, and the claimed width is the list's horizontal scroll range.
//
// Below the entries it may show the paths the rules leave out of the site, greyed, neither
// selectable nor counted: row i stays entry i, and count() and line() are the entries' alone.
class ProjectListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A copy of the table's entries, shown.
    void showTable(const FileTable& table);
    // The copy of the table last given, shown again.
    void showEntries();
    // Updates the copy; an index past its end is an entry the next table brings.
    void changeEntry(std::int32_t index, const FileEntry& entry);

    void showLogLines(std::vector<std::string> lines);
    void appendLogLine(const std::string& line);
    // Several at once: the view lays itself out once for all of them.
    void appendLogLines(std::vector<std::string> lines);

    bool showsEntries() const { return showsEntries_; }
    int count() const;
    // The text of a row as the list shows it (UTF-8): "dM images\logo.gif" or a log line.
    std::string line(int row) const;

    void setRowSize(QSize size);

    // The paths shown below the entries, each with its rule in a tooltip made of ruleTip (the
    // rule in place of its "%0"); none hides them.
    void showExcluded(std::vector<RuledPath> excluded, QString ruleTip);
    // The rows below the entries, shown with them.
    int excludedRows() const { return showsEntries_ ? static_cast<int>(excluded_.size()) : 0; }
    bool holdsExcluded() const { return !excluded_.empty(); }

  private:
    std::vector<FileEntry> entries_;
    std::vector<RuledPath> excluded_;
    QString ruleTip_;
    std::vector<std::string> logLines_;
    bool showsEntries_ = true;
    QSize rowSize_;
};

} // namespace qvn
