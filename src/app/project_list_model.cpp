/*
 * Feeds a Qt list view from one of two sources, a private copy of the project's entries or the
 * activity log's lines, with showsEntries_ picking which. Both stay stored while the other is in
 * front, so returning to the entries needs only the flag and a model reset. With the entries in
 * front, excluded paths follow as extra rows, and data() and flags() tell the two kinds apart by
 * comparing the row with count(). Rows that come or go are announced to the view around the change
 * itself, with their numbers worked out beforehand.
 */
#include "app/project_list_model.h"

#include "publish/upload_command.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

namespace qvn {

// The letter in the line stays, so nothing rests on colour.
QVariant StatusColour(FileStatus status)
{
    switch (status) {
    case FileStatus::Ignore:
        return QBrush(QColor(0x80, 0x80, 0x80));
    case FileStatus::Modified:
        return QBrush(QColor(0x1a, 0x5f, 0xb4));
    case FileStatus::Remove:
        return QBrush(QColor(0xc0, 0x1c, 0x28));
    case FileStatus::Removed:
        return QBrush(QColor(0x86, 0x5e, 0x3c));
    case FileStatus::Unchanged:
        break;
    }
    return {};
}

QDateTime LastWritten(const FileEntry& entry)
{
    constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000;
    // Ticks of 100 ns become milliseconds: a writeTime 10,000,000 ticks past the epoch constant
    // gives 1000, one second after the start of 1970. The division drops any fraction of a
    // millisecond.
    return QDateTime::fromMSecsSinceEpoch((entry.writeTime - kUnixEpochIn100ns) / 10000);
}

namespace {

// "12.3 KB, 2024-05-01 14:03" for a file; a folder has neither.
QString SizeAndDate(const FileEntry& entry)
{
    if (entry.folder)
        return {};
    return QString::fromStdString(SizeText(entry.size)) + ", " +
           LastWritten(entry).toString("yyyy-MM-dd hh:mm");
}

} // namespace

int ProjectListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : count() + excludedRows();
}

Qt::ItemFlags ProjectListModel::flags(const QModelIndex& index) const
{
    // Not enabled: drawn greyed, and never selected or marked.
    if (index.isValid() && index.row() >= count())
        return Qt::ItemNeverHasChildren;
    return QAbstractListModel::flags(index);
}

QVariant ProjectListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (index.row() >= count()) {
        // Excluded rows start at count(): with 5 entries, row 7 is excluded_[2].
        const RuledPath& path = excluded_[static_cast<std::size_t>(index.row() - count())];
        if (role == Qt::DisplayRole)
            return QString::fromStdString(std::string(path.folder ? "d  " : "-  ") + path.name);
        if (role == Qt::ToolTipRole)
            return QString(ruleTip_).replace("%0", QString::fromStdString(path.rule));
        if (role == Qt::SizeHintRole && rowSize_.isValid())
            return rowSize_;
        return {};
    }
    if (role == Qt::DisplayRole)
        return QString::fromStdString(line(index.row()));
    if (role == Qt::SizeHintRole && rowSize_.isValid())
        return rowSize_;
    // Log rows end here. Below, the row indexes entries_, which may be shorter than the log.
    if (!showsEntries_)
        return {};
    const FileEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    if (role == Qt::ForegroundRole)
        return StatusColour(entry.status);
    if (role == Qt::ToolTipRole)
        return SizeAndDate(entry);
    return {};
}

int ProjectListModel::count() const
{
    return static_cast<int>(showsEntries_ ? entries_.size() : logLines_.size());
}

std::string ProjectListModel::line(int row) const
{
    const auto slot = static_cast<std::size_t>(row);
    // at() throws for a row outside the chosen source, and that includes the excluded rows below
    // the entries.
    return showsEntries_ ? ListLine(entries_.at(slot)) : logLines_.at(slot);
}

void ProjectListModel::showTable(const FileTable& table)
{
    beginResetModel();
    const auto used = table.entries.begin() + table.count();
    entries_.assign(table.entries.begin(), used);
    showsEntries_ = true;
    endResetModel();
}

void ProjectListModel::showEntries()
{
    beginResetModel();
    showsEntries_ = true;
    endResetModel();
}

void ProjectListModel::changeEntry(std::int32_t index, const FileEntry& entry)
{
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return;
    // The copy is kept current even behind the log, so showEntries() can bring it back without a
    // new table.
    entries_[static_cast<std::size_t>(index)] = entry;
    if (!showsEntries_)
        return;
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ForegroundRole, Qt::ToolTipRole});
}

void ProjectListModel::showLogLines(std::vector<std::string> lines)
{
    beginResetModel();
    logLines_ = std::move(lines);
    showsEntries_ = false;
    endResetModel();
}

void ProjectListModel::appendLogLine(const std::string& line)
{
    if (showsEntries_) {
        // Stored without a signal: the view is showing entries, so no row of it appears.
        logLines_.push_back(line);
        return;
    }
    beginInsertRows(QModelIndex(), count(), count());
    logLines_.push_back(line);
    endInsertRows();
}

void ProjectListModel::appendLogLines(std::vector<std::string> lines)
{
    if (lines.empty())
        return;
    const bool shown = !showsEntries_;
    // Qt wants the first and last new row, both inclusive: 4 lines added to 10 take rows 10 to 13.
    // An empty batch would put the last before the first, hence the early return.
    if (shown)
        beginInsertRows(QModelIndex(), count(), count() + static_cast<int>(lines.size()) - 1);
    logLines_.insert(logLines_.end(), std::make_move_iterator(lines.begin()),
                     std::make_move_iterator(lines.end()));
    if (shown)
        endInsertRows();
}

void ProjectListModel::showExcluded(std::vector<RuledPath> excluded, QString ruleTip)
{
    // Rows below the entries go and come on their own: the entries' selection stays as it is.
    const int shown = excludedRows();
    if (shown > 0)
        beginRemoveRows(QModelIndex(), count(), count() + shown - 1);
    excluded_.clear();
    if (shown > 0)
        endRemoveRows();
    ruleTip_ = std::move(ruleTip);
    // Behind the log the paths are stored unannounced, and the reset in showEntries() brings their
    // rows in.
    const bool showing = showsEntries_ && !excluded.empty();
    if (showing)
        beginInsertRows(QModelIndex(), count(), count() + static_cast<int>(excluded.size()) - 1);
    excluded_ = std::move(excluded);
    if (showing)
        endInsertRows();
}

void ProjectListModel::setRowSize(QSize size)
{
    if (size == rowSize_)
        return;
    // The view takes the size of every row from the first one; a layout change makes it ask again.
    emit layoutAboutToBeChanged();
    // Changed between the two signals, so the view drops its old layout and reads the new size.
    rowSize_ = size;
    emit layoutChanged();
}

} // namespace qvn
