#include "app/project_list_model.h"

namespace qvn {

int ProjectListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ProjectListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(line(index.row()));
    if (role == Qt::SizeHintRole && rowSize_.isValid())
        return rowSize_;
    return {};
}

int ProjectListModel::count() const
{
    return static_cast<int>(showsEntries_ ? entries_.size() : logLines_.size());
}

std::string ProjectListModel::line(int row) const
{
    const auto slot = static_cast<std::size_t>(row);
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
    entries_[static_cast<std::size_t>(index)] = entry;
    if (!showsEntries_)
        return;
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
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
        logLines_.push_back(line);
        return;
    }
    beginInsertRows(QModelIndex(), count(), count());
    logLines_.push_back(line);
    endInsertRows();
}

void ProjectListModel::setRowSize(QSize size)
{
    if (size == rowSize_)
        return;
    // The view takes the size of every row from the first one; a layout change makes it ask again.
    emit layoutAboutToBeChanged();
    rowSize_ = size;
    emit layoutChanged();
}

} // namespace qvn
