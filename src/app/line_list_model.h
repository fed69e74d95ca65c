#pragma once

#include <QAbstractListModel>
#include <QSize>
#include <string>
#include <vector>

namespace qvn {

// The lines of liFiles, held as the core hands them over (UTF-8). Every row claims the same size,
// so the view lays out 100,000 lines without asking for each one, and the claimed width is the
// list's horizontal scroll range.
class LineListModel : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setLines(std::vector<std::string> lines);
    void appendLine(const std::string& line);
    void replaceLine(int row, const std::string& line);

    int count() const { return static_cast<int>(lines_.size()); }
    const std::string& line(int row) const { return lines_.at(static_cast<std::size_t>(row)); }
    const std::vector<std::string>& lines() const { return lines_; }

    void setRowSize(QSize size);

  private:
    std::vector<std::string> lines_;
    QSize rowSize_;
};

} // namespace qvn
