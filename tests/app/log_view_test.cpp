/*
 * Drives the window's log view with key presses, double clicks and menu actions. The fixture
 * writes a six-line log and then opens the sample project, so each test begins in the file list
 * with known rows on both sides. Ctrl+L switches between the views, and the tests follow what a
 * log row may do: lead to its entry, but take no status.
 */
#include "support/temp_dir.h"
#include "window_fixture.h"

#include <QAction>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

namespace qvn::test {
namespace {

class LogViewTest : public WindowTest {
  protected:
    void SetUp() override
    {
        // The row numbers used in the tests are the positions of these lines: row 2 is the mkdir,
        // row 3 the put and row 5 a line of an update run.
        dir.writeFile("site.log", "upload start 2026-05-01 10:00:00\r\n"
                                  "connect 127.0.0.1\r\n"
                                  "mkdir docs\r\n"
                                  "put   docs\\a.htm (1.0 KB)\r\n"
                                  "disconnect\r\n"
                                  "mod docs\\b.htm\r\n");
        startWithSample();
    }
};

TEST_F(LogViewTest, CtrlLSwitchesViewsAndTheItemNamesTheOtherOne)
{
    EXPECT_EQ(window->switchViewAction->text(), "File list -> &Log");
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(window->showingLog());
    EXPECT_EQ(window->listCount(), 6);
    EXPECT_EQ(window->listLine(1), "connect 127.0.0.1");
    EXPECT_EQ(window->switchViewAction->text(), "&Log -> File list");
    EXPECT_EQ(window->statusLabel->text(), "fertig");
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(window->showingLog());
    EXPECT_EQ(statusColumn(), "--MI-X");
    EXPECT_EQ(window->switchViewAction->text(), "File list -> &Log");
}

TEST_F(LogViewTest, DoubleClickOnATransferLineJumpsToItsEntry)
{
    struct Case {
        int logRow;
        int entryRow; // -1: the log stays shown
    };
    // Row 3 names docs\a.htm, which is entry 1, and row 2 names docs, entry 0. Row 5 names a file
    // too, but as a "mod" line it must not jump.
    const Case cases[] = {{0, -1}, {1, -1}, {4, -1}, {5, -1}, {3, 1}, {2, 0}};
    for (const Case& c : cases) {
        // A jump leaves the file list in front, while a row with -1 leaves the log there. Pressing
        // Ctrl+L without this check would switch away from the log in the second case.
        if (!window->showingLog())
            press(Qt::Key_L, Qt::ControlModifier);
        doubleClickRow(c.logRow);
        if (c.entryRow < 0) {
            EXPECT_TRUE(window->showingLog()) << "log row " << c.logRow;
            continue;
        }
        EXPECT_FALSE(window->showingLog()) << "log row " << c.logRow;
        EXPECT_EQ(currentRow(), c.entryRow) << "log row " << c.logRow;
        EXPECT_EQ(selectedRows(), std::vector<int>{c.entryRow});
    }
}

TEST_F(LogViewTest, StatusKeysLeaveLogLinesAlone)
{
    press(Qt::Key_L, Qt::ControlModifier);
    selectRows({1, 5});
    // The flag is set by hand so that a status change through either key or the menu action would
    // show as a cleared flag.
    window->workspace().projectClean = true;
    press(Qt::Key_F3);
    press(Qt::Key_F8);
    window->changeStatusActions[1]->trigger();
    EXPECT_EQ(window->listLine(5), "mod docs\\b.htm");
    EXPECT_TRUE(window->workspace().projectClean);
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(statusColumn(), "--MI-X");
}

TEST_F(LogViewTest, DeletingTheShownLogEmptiesTheListAndTheFile)
{
    press(Qt::Key_L, Qt::ControlModifier);
    window->deleteLogAction->trigger();
    EXPECT_EQ(window->listCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("site.log")));
}

TEST_F(LogViewTest, TheHorizontalRangeFollowsTheWidestLineOnEveryRefill)
{
    QScrollBar& bar = *window->listView->horizontalScrollBar();
    EXPECT_EQ(bar.maximum(), 0) << "the sample lines fit the list";
    dir.writeFile("site.log", "put   " + std::string(400, 'w') + ".htm (1.0 KB)\r\n");
    press(Qt::Key_L, Qt::ControlModifier);
    // This measures the 400 letters alone, without "put   " and the size, so it is a lower bound
    // for the line's width.
    const int wide = QFontMetrics(window->listView->font()).horizontalAdvance(QString(400, 'w'));
    QTRY_VERIFY(bar.maximum() > 0);
    EXPECT_GE(bar.maximum(), wide - window->listView->viewport()->width());
    press(Qt::Key_L, Qt::ControlModifier);
    QTRY_COMPARE(bar.maximum(), 0);
}

} // namespace
} // namespace qvn::test
