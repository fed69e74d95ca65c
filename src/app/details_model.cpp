/*
 * Turns a copied snapshot of file entries into cells for a table view. showTable replaces the
 * whole snapshot and changeEntry one row of it, so a later edit of the table shows up only after
 * one of these calls. PlaceOf maps an entry to a number that serves twice, as its sort value and
 * as its index into the status words, so the order of the enum and of the words given to setTexts
 * must agree.
 */
#include "app/details_model.h"

#include "app/project_list_model.h"
#include "publish/upload_plan.h"

namespace qvn {

namespace {

// The status words' places, and the order a sort by status puts them in: what the upload does
// nothing with first, then what it sends, new before changed, then what it removes.
enum StatusPlace { Ignored, Unchanged, New, Changed, ToRemove, Removed };

StatusPlace PlaceOf(const FileEntry& entry)
{
    switch (entry.status) {
    case FileStatus::Ignore:
        return Ignored;
    case FileStatus::Unchanged:
        return Unchanged;
    case FileStatus::Modified:
        // One stored status is shown as two: a Modified entry gets place 2 while neverUploaded is
        // set and place 3 otherwise.
        return entry.neverUploaded ? New : Changed;
    case FileStatus::Remove:
        return ToRemove;
    case FileStatus::Removed:
        return Removed;
    }
    return Unchanged;
}

// "img/logo.gif", and "img/" for the folder.
QString ShownPath(const FileEntry& entry)
{
    QString path = QString::fromStdString(entry.fileName);
    path.replace('\\', '/');
    return entry.folder ? path + '/' : path;
}

} // namespace

int DetailsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int DetailsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QString DetailsModel::statusWord(const FileEntry& entry) const
{
    const int place = PlaceOf(entry);
    // A place without a word gives an empty cell, so the model can be shown before setTexts has
    // run.
    return place < statusWords_.size() ? statusWords_[place] : QString();
}

QVariant DetailsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= entries_.size())
        return {};
    const FileEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    const bool file = !entry.folder;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case StatusColumn:
            return statusWord(entry);
        case PathColumn:
            return ShownPath(entry);
        case SizeColumn:
            return file ? QString::fromStdString(SizeText(entry.size)) : QString();
        case WrittenColumn:
            return file ? LastWritten(entry).toString("yyyy-MM-dd hh:mm:ss") : QString();
        default:
            return {};
        }
    case kSortRole:
        switch (index.column()) {
        case StatusColumn:
            return static_cast<int>(PlaceOf(entry));
        case PathColumn:
            // The closing slash makes a folder's path the start of its files' paths, so "img/"
            // sorts ahead of "img/logo.gif".
            return ShownPath(entry);
        case SizeColumn:
            // Folders show an empty cell here; -1 keeps them apart from an empty file, whose size
            // is 0, and ahead of it in ascending order.
            return file ? static_cast<qlonglong>(entry.size) : qlonglong{-1};
        case WrittenColumn:
            return file ? static_cast<qlonglong>(entry.writeTime) : qlonglong{-1};
        default:
            return {};
        }
    case Qt::ForegroundRole:
        return StatusColour(entry.status);
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant DetailsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and sections that have no title yet fall back to Qt's own header data.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return titles_[section];
}

void DetailsModel::showTable(const FileTable& table)
{
    // entries_ may be replaced only between these two calls, which make views and the sorting
    // proxy drop their old indexes.
    beginResetModel();
    entries_.assign(table.entries.begin(), table.entries.begin() + table.count());
    endResetModel();
}

void DetailsModel::changeEntry(std::int32_t index, const FileEntry& entry)
{
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return;
    entries_[static_cast<std::size_t>(index)] = entry;
    // The parameter hides the method index(), hence this->. The whole row is reported because a
    // new status also changes the text colour of every column.
    emit dataChanged(this->index(index, 0), this->index(index, kColumns - 1));
}

void DetailsModel::setTexts(QStringList titles, QStringList statusWords)
{
    titles_ = std::move(titles);
    statusWords_ = std::move(statusWords);
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    // The status words are cell contents, so the header signal alone would leave the old language
    // in the rows. An empty table has no last row to name.
    if (!entries_.empty())
        emit dataChanged(index(0, StatusColumn), index(rowCount() - 1, StatusColumn));
}

} // namespace qvn
