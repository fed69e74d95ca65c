/*
 * Keeps the lines of a list view and tells the view of each change, whether all lines are
 * replaced, one is added or one is rewritten. The size set by setRowSize holds for every row,
 * whatever its text.
 */
#include "app/line_list_model.h"

namespace qvn {

int LineListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(line(index.row()));
    // Until a valid size is set, the view gets no hint and measures the rows itself.
    if (role == Qt::SizeHintRole && rowSize_.isValid())
        return rowSize_;
    return {};
}

void LineListModel::setLines(std::vector<std::string> lines)
{
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

void LineListModel::appendLine(const std::string& line)
{
    // The new row's number is the old count, so this must run before push_back: with 3 lines, row
    // 3 is announced.
    beginInsertRows(QModelIndex(), count(), count());
    lines_.push_back(line);
    endInsertRows();
}

void LineListModel::replaceLine(int row, const std::string& line)
{
    if (row < 0 || row >= count())
        return;
    lines_[static_cast<std::size_t>(row)] = line;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void LineListModel::setRowSize(QSize size)
{
    if (size == rowSize_)
        return;
    // The view takes the size of every row from the first one; a layout change makes it ask again.
    emit layoutAboutToBeChanged();
    rowSize_ = size;
    emit layoutChanged();
}

} // namespace qvn
