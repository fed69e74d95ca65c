// The details view of MainWindow: the file table in sortable columns in the list's place, while
// View > Details is on and the file list is shown. The line view stays the default. Its selection
// is the list's, so every command that works on the selected lines works on the selected rows.
#include "app/details_model.h"
#include "app/main_window.h"
#include "app/project_list_model.h"

#include <QAction>
#include <QHeaderView>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace qvn {

void MainWindow::createDetailsView()
{
    details_ = new DetailsModel(this);
    detailsOrder_ = new QSortFilterProxyModel(this);
    detailsOrder_->setSourceModel(details_);
    detailsOrder_->setSortRole(DetailsModel::kSortRole);
    detailsOrder_->setSortCaseSensitivity(Qt::CaseInsensitive);
    detailsView = new QTableView(centralWidget());
    detailsView->setObjectName("tvDetails");
    detailsView->setModel(detailsOrder_);
    detailsView->setSortingEnabled(true);
    detailsView->sortByColumn(DetailsModel::PathColumn, Qt::AscendingOrder);
    detailsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    detailsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    detailsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    detailsView->setWordWrap(false);
    detailsView->setShowGrid(false);
    detailsView->verticalHeader()->hide();
    detailsView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    detailsView->verticalHeader()->setDefaultSectionSize(QFontMetrics(detailsView->font()).height() + 4);
    QHeaderView* header = detailsView->horizontalHeader();
    header->setSectionResizeMode(DetailsModel::PathColumn, QHeaderView::Stretch);
    header->resizeSection(DetailsModel::StatusColumn, 110);
    header->resizeSection(DetailsModel::SizeColumn, 100);
    header->resizeSection(DetailsModel::WrittenColumn, 150);
    detailsView->hide();

    connect(detailsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionToList(); });
    connect(detailsView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { selectionToList(); });
    connect(listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { currentToDetails(); });
    connect(detailsView, &QTableView::doubleClicked, this, [this] { openCurrentLine(); });
}

void MainWindow::placeDetailsView()
{
    detailsView->setGeometry(listView->geometry());
}

// The details stand in the list's place only while the file list is shown.
void MainWindow::showListOrDetails()
{
    const bool details = detailsAction->isChecked() && !showingLog_;
    placeDetailsView();
    detailsView->setVisible(details);
    listView->setVisible(!details);
    if (details) {
        currentToDetails();
        detailsView->setFocus();
    } else {
        listView->setFocus();
    }
}

// Rows of the details are entries, as lines of the list are: the list's selection follows.
void MainWindow::selectionToList()
{
    if (syncingSelection_ || !detailsView->isVisible())
        return;
    syncingSelection_ = true;
    QItemSelection lines;
    for (const QModelIndex& row : detailsView->selectionModel()->selectedRows()) {
        const QModelIndex line = lines_->index(detailsOrder_->mapToSource(row).row());
        lines.select(line, line);
    }
    QItemSelectionModel* listSelection = listView->selectionModel();
    const QModelIndex current = detailsOrder_->mapToSource(detailsView->currentIndex());
    if (current.isValid())
        listSelection->setCurrentIndex(lines_->index(current.row()), QItemSelectionModel::NoUpdate);
    listSelection->select(lines, QItemSelectionModel::ClearAndSelect);
    syncingSelection_ = false;
}

// A command that moves the list's current line (search, a run's progress) moves the details' too.
void MainWindow::currentToDetails()
{
    if (syncingSelection_ || !detailsView->isVisible() || !lines_->showsEntries())
        return;
    const int row = listCurrentRow();
    if (row < 0 || row >= details_->rowCount())
        return;
    syncingSelection_ = true;
    const QModelIndex shown = detailsOrder_->mapFromSource(details_->index(row, DetailsModel::PathColumn));
    detailsView->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    detailsView->scrollTo(shown);
    syncingSelection_ = false;
}

} // namespace qvn
