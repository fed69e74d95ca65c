#pragma once

#include "project/file_table.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace qvn {

// The file table in columns: status (new told from changed), path with "/" between folders, size
// and last-write time. Row i is entry i, as in the line view; kSortRole gives each column's value
// to sort by, so sizes and times sort as numbers and statuses by what the upload does with them.
class DetailsModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { StatusColumn, PathColumn, SizeColumn, WrittenColumn, kColumns };
    static constexpr int kSortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void showTable(const FileTable& table);
    void changeEntry(std::int32_t index, const FileEntry& entry);
    // The column titles, then the status words: ignored, unchanged, new, changed, to remove, removed.
    void setTexts(QStringList titles, QStringList statusWords);

  private:
    QString statusWord(const FileEntry& entry) const;

    std::vector<FileEntry> entries_;
    QStringList titles_;
    QStringList statusWords_;
};

} // namespace qvn
