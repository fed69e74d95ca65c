// View > Details: the table in sortable columns, new told from changed, the selection the list's.
#include "app/details_model.h"
#include "app/project_list_model.h"
#include "project/project_file.h"
#include "window_fixture.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

namespace qvn::test {
namespace {

// Reads the details as the user sees them: rows come from the view's own model, so they follow the
// current sort order and not the order of the table.
class DetailsViewTest : public WindowTest {
  protected:
    // Each shown row as "status|path|size|written".
    std::vector<std::string> rows() const
    {
        const QAbstractItemModel& model = *window->detailsView->model();
        std::vector<std::string> shown;
        for (int row = 0; row < model.rowCount(); ++row) {
            std::string line;
            for (int column = 0; column < model.columnCount(); ++column)
                line += (column ? "|" : "") + model.index(row, column).data().toString().toStdString();
            shown.push_back(line);
        }
        return shown;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> shown;
        // Cuts out what stands between the first two bars. In "changed|docs/b.htm|110.0 B|..."
        // they are at 7 and 18, so 10 characters from position 8 give docs/b.htm.
        for (const std::string& row : rows())
            shown.push_back(
                row.substr(row.find('|') + 1, row.find('|', row.find('|') + 1) - row.find('|') - 1));
        return shown;
    }
    void sortBy(DetailsModel::Column column, Qt::SortOrder order)
    {
        window->detailsView->sortByColumn(column, order);
    }
    void clickDetailsRow(int row)
    {
        QTableView& view = *window->detailsView;
        const QModelIndex index = view.model()->index(row, DetailsModel::PathColumn);
        // The click goes to the viewport, where the view takes its mouse events, at the middle of
        // the path cell. The details must be shown and the row in sight, or the point lies on no
        // cell.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(index).center());
    }
};

TEST_F(DetailsViewTest, LineViewIsTheDefaultAndDetailsShowEveryEntryInColumns)
{
    startWithSample();
    EXPECT_FALSE(window->detailsAction->isChecked());
    EXPECT_TRUE(window->detailsView->isHidden());
    EXPECT_FALSE(window->listView->isHidden());

    window->detailsAction->trigger();
    EXPECT_FALSE(window->detailsView->isHidden());
    EXPECT_TRUE(window->listView->isHidden());
    const QAbstractItemModel& model = *window->detailsView->model();
    std::vector<std::string> titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles.push_back(model.headerData(column, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Status", "Path", "Size", "Last written"}));
    // Made with LastWritten instead of typed in, so the expected text goes through the same
    // conversion as the column.
    const std::string written =
        LastWritten(Entry("a")).toString("yyyy-MM-dd hh:mm:ss").toStdString(); // the fixture's one time
    // Folders show neither size nor time, so their lines end in two bars.
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "unchanged|docs/||",
                          "unchanged|docs/a.htm|110.0 B|" + written,
                          "changed|docs/b.htm|110.0 B|" + written,
                          "ignored|img/||",
                          "unchanged|img/logo.gif|112.0 B|" + written,
                          "to remove|index.htm|109.0 B|" + written,
                      }));

    // The log takes the list's place and gives it back to the details.
    press(Qt::Key_L, Qt::ControlModifier);
    // The log is shown in the list view, so the list must be visible here although the details are
    // switched on.
    EXPECT_TRUE(window->detailsView->isHidden());
    EXPECT_FALSE(window->listView->isHidden());
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(window->detailsView->isHidden());
    window->detailsAction->trigger();
    EXPECT_TRUE(window->detailsView->isHidden());
    EXPECT_FALSE(window->listView->isHidden());
}

TEST_F(DetailsViewTest, ColumnsSortByTheirValuesNotTheirTexts)
{
    std::vector<FileEntry> entries;
    // Sizes, times and names each give a different order, so a sort by the wrong column cannot
    // pass unnoticed.
    const std::pair<const char*, std::int64_t> files[] = {{"a.htm", 900}, {"b.htm", 1536}, {"c.htm", 10}};
    std::int64_t time = 0x01d9a0002a3b4c5d;
    // The time falls with each file, so a.htm is the newest and c.htm the oldest, and the
    // ascending order runs c, b, a.
    for (const auto& [name, size] : files) {
        FileEntry entry = Entry(name, FileStatus::Unchanged);
        entry.size = size;
        entry.writeTime = time;
        time -= 36'000'000'000; // an hour earlier each
        entries.push_back(entry);
    }
    // Sorted by the words shown, changed, to remove and unchanged would give c, b, a. The expected
    // a, c, b follows the status values instead: Unchanged, Modified, Remove.
    entries[1].status = FileStatus::Remove;
    entries[2].status = FileStatus::Modified;
    start({StartupRequest::Kind::Open, writeProject(entries)});
    window->detailsAction->trigger();

    const struct {
        DetailsModel::Column column;
        Qt::SortOrder order;
        std::vector<std::string> paths;
    } cases[] = {
        {DetailsModel::SizeColumn, Qt::DescendingOrder, {"b.htm", "a.htm", "c.htm"}}, // not "900" > "10"
        {DetailsModel::WrittenColumn, Qt::AscendingOrder, {"c.htm", "b.htm", "a.htm"}},
        {DetailsModel::StatusColumn, Qt::AscendingOrder, {"a.htm", "c.htm", "b.htm"}}, // what is done
        {DetailsModel::PathColumn, Qt::DescendingOrder, {"c.htm", "b.htm", "a.htm"}},
    };
    for (const auto& c : cases) {
        // Names the column in a failure message, as the checks of all four cases share one line.
        SCOPED_TRACE(c.column);
        sortBy(c.column, c.order);
        EXPECT_EQ(paths(), c.paths);
    }
}

// Both files end up marked Modified by the Update, so the status alone cannot tell them apart; the
// word shown has to come from something more that is kept with the entry.
TEST_F(DetailsViewTest, NewIsToldFromChangedAndStaysToldAcrossASave)
{
    dir.writeFile("site/a.htm", "a, changed since");
    dir.writeFile("site/b.htm", "b");
    // Only a.htm is in the project, with a fingerprint that does not fit the file on the disk, so
    // F5 finds it changed and b.htm new.
    FileEntry known = Entry("a.htm", FileStatus::Unchanged);
    const std::string project = writeProject({known});
    start({StartupRequest::Kind::Open, project});
    window->detailsAction->trigger();
    press(Qt::Key_F5);
    EXPECT_EQ(paths(), (std::vector<std::string>{"a.htm", "b.htm"}));
    EXPECT_TRUE(rows()[0].starts_with("changed|")) << rows()[0];
    EXPECT_TRUE(rows()[1].starts_with("new|")) << rows()[1];

    ASSERT_TRUE(WriteProject(window->workspace()));
    // The first window goes before the second opens, so what the second shows can only come from
    // the saved project.
    window.reset();
    start({StartupRequest::Kind::Open, project});
    window->detailsAction->trigger();
    EXPECT_TRUE(rows()[0].starts_with("changed|")) << rows()[0];
    EXPECT_TRUE(rows()[1].starts_with("new|")) << "the project file keeps it";

    // Said by hand to be on the server, it is new no longer.
    clickDetailsRow(1);
    // The keys are sent to the details view itself, which must pass them on to the commands that
    // set a status.
    QTest::keyClick(window->detailsView, Qt::Key_F2);
    QTest::keyClick(window->detailsView, Qt::Key_F3);
    EXPECT_TRUE(rows()[1].starts_with("changed|")) << rows()[1];
}

// F1 to F4 and F8 work on what is selected in the details, whatever the order shown.
TEST_F(DetailsViewTest, StatusKeysChangeTheEntriesSelectedInTheDetails)
{
    startWithSample();
    window->detailsAction->trigger();
    sortBy(DetailsModel::PathColumn, Qt::DescendingOrder); // index.htm, img/logo.gif, img/, docs/b.htm, ...
    clickDetailsRow(1);
    // The second row shown is img/logo.gif, which is entry 4 of the table, so the selection is
    // translated from the sorted order back to the stored one.
    EXPECT_EQ(selectedRows(), (std::vector<int>{4}));
    QTest::keyClick(window->detailsView, Qt::Key_F4);
    // Only entry 4 turns to X; the X behind it is index.htm, which the sample already marks for
    // removal.
    EXPECT_EQ(statusColumn(), "--MIXX");
    EXPECT_TRUE(rows()[1].starts_with("to remove|img/logo.gif")) << rows()[1];

    // A search moves the details' current row as it moves the list's.
    window->listSetCurrentRow(2);
    // Entry 2 is docs/b.htm, and in descending order index.htm, img/logo.gif and img/ stand before
    // it, which puts it in row 3.
    EXPECT_EQ(window->detailsView->currentIndex().row(), 3);
}

} // namespace
} // namespace qvn::test
