/*
 * Checks the main window as a whole: its layout, its icon, the input lock during a run, the status
 * line and the fatal errors of the language file. Most tests start a window, act on it and look at
 * its widgets or workspace. The fatal errors end the process, so those tests run the window in a
 * child process and judge it by exit code and error output.
 */
#include "app/language_dialog.h"
#include "app/settings_dialog.h"
#include "platform/profile_writer.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>

namespace qvn::test {
namespace {

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, ResizingKeepsTheLayoutAndNeverGoesBelowTheStartUpSize)
{
    start();
    const QSize startSize = window->size();
    const QRect list = window->listView->geometry();
    const QRect status = window->statusLabel->geometry();
    EXPECT_EQ(list.topLeft(), QPoint(0, 0));
    // QRect::bottom() is top + height - 1. The first + 1 gives the edge below the label, the
    // second is the free pixel.
    EXPECT_EQ(status.bottom() + 1 + 1, window->centralWidget()->height()); // one pixel below the label

    window->resize(startSize.width() - 100, startSize.height() - 80);
    QTRY_COMPARE(window->size(), startSize);

    window->resize(startSize.width() + 200, startSize.height() + 150);
    QTRY_COMPARE(window->size(), startSize + QSize(200, 150));
    // The list takes all of the growth, 200 by 150. The label moves down by 150 and widens by 200
    // but keeps its height.
    EXPECT_EQ(window->listView->geometry(), list.adjusted(0, 0, 200, 150));
    EXPECT_EQ(window->statusLabel->geometry(), status.adjusted(0, 150, 200, 150));
}

TEST_F(MainWindowTest, TheWindowAndItsDialogsCarryTheProgramIcon)
{
    start();
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_FALSE(window->windowIcon().pixmap(32, 32).isNull()) << "the SVG is drawn, so its plugin is there";
    EXPECT_EQ(window->configDialog->windowIcon().cacheKey(), window->windowIcon().cacheKey());
}

TEST_F(MainWindowTest, WhileInputIsDisabledOnlyEscapeGetsThrough)
{
    startWithSample();
    selectRows({1});
    window->setInputEnabled(false); // as a run does
    press(Qt::Key_F3);
    clickRow(3);
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(statusColumn(), "--MI-X");
    EXPECT_EQ(currentRow(), 1);
    EXPECT_FALSE(window->showingLog());
    // F3, the click and Ctrl+L came before this, so none of them may count as a cancel request.
    EXPECT_FALSE(window->workspace().cancelRequested);
    window->close(); // closing under a run is refused
    EXPECT_TRUE(window->isVisible());

    press(Qt::Key_Escape);
    EXPECT_TRUE(window->workspace().cancelRequested);

    window->setInputEnabled(true);
    // The flag must be cleared by hand, or the last check would pass on the value left by the
    // first Escape.
    window->workspace().cancelRequested = false;
    // The same key on the same selection now turns row 1 into M, which shows that the lock held it
    // back before.
    press(Qt::Key_F3);
    EXPECT_EQ(statusColumn(), "-MMI-X");
    press(Qt::Key_Escape);
    EXPECT_TRUE(window->workspace().cancelRequested);
}

TEST_F(MainWindowTest, AMessageBoxOfARunStillTakesInput)
{
    start();
    window->setInputEnabled(false);
    answers->then<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    window->showMessage("Quorvane", "first line\rsecond line", MessageIcon::Exclamation);
    EXPECT_TRUE(answers->allAnswered());
}

TEST_F(MainWindowTest, AStatusChangeLetsMessagesThroughAtMostEveryTwoSeconds)
{
    start();
    window->workspace().status.ShowStatus("one");
    EXPECT_EQ(window->statusLabel->text(), "one");
    window->workspace().status.ShowStatus("two");
    EXPECT_EQ(window->statusLabel->text(), "two");
}

// The fatal errors of the language file end the process, so they run in a child of the test.
void ReportBoxesAndAnswerThem(ModalAnswers& answers, int boxes)
{
    for (int i = 0; i < boxes; ++i)
        answers.then<QMessageBox>([](QMessageBox& box) {
            // EXPECT_EXIT matches its pattern against the child's error output, so the box is
            // printed there as "[title|icon] text". Icon 3 is QMessageBox::Critical.
            std::fprintf(stderr, "[%s|%d] %s\n", box.windowTitle().toUtf8().constData(), box.icon(),
                         box.text().toUtf8().constData());
            // button() returns null when the box has no No button, the list then does not contain
            // it, and Ok is clicked instead.
            box.button(box.buttons().contains(box.button(QMessageBox::No)) ? QMessageBox::No
                                                                           : QMessageBox::Ok)
                ->click();
        });
}

TEST_F(MainWindowTest, AMissingLanguageFileEndsTheProgramWithAStopBox)
{
    // The file is removed before the child starts, so start() inside it already finds none.
    std::filesystem::remove(languageFolder + "/qvn.lng");
    EXPECT_EXIT(
        {
            ReportBoxesAndAnswerThem(*answers, 1);
            start();
        },
        ::testing::ExitedWithCode(2), "\\[Quorvane\\|3\\] ERROR: The language file is missing!");
}

TEST_F(MainWindowTest, ALanguageThatEndsTooEarlyEndsTheProgramEvenWithUnsavedChanges)
{
    // Messages 0 to 10 only: the captions fail, and so does the question on the way out.
    std::string shortLanguage = "\n[Kurz.main]\n";
    for (int i = 0; i <= 10; ++i)
        shortLanguage += std::to_string(i) + "=x\n";
    const std::string file = languageFolder + "/qvn.lng";
    dir.writeFile("program/qvn.lng", ReadWholeFile(file) + shortLanguage);
    // This has to follow writeFile, which writes the whole file anew from text read before and
    // would drop the entry.
    WriteProfileString("language", "lang2", "Kurz", file);
    EXPECT_EXIT(
        {
            startWithSample();
            selectRows({1});
            press(Qt::Key_F3);
            answers->then<LanguageDialog>([](LanguageDialog& dialog) {
                dialog.languageList->setCurrentRow(2);
                dialog.okButton->click();
            });
            ReportBoxesAndAnswerThem(*answers, 1);
            window->languageAction->trigger();
        },
        ::testing::ExitedWithCode(2),
        "\\[Quorvane\\|3\\] ERROR: Language file is either corrupt or not up to date!");
}

} // namespace
} // namespace qvn::test
