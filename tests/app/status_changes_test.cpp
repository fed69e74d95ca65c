#include "app/status_dialog.h"
#include "window_fixture.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace qvn::test {
namespace {

using StatusChangeTest = WindowTest;

// The option the dialog shows checked: its index is the status + 1.
int CheckedOption(const StatusDialog& dialog)
{
    // The four options cover ignored, unchanged, modified and to remove, in that order; a removed
    // entry has none. The -1 below stands for a dialog with nothing checked.
    for (int i = 0; i < 4; ++i)
        if (dialog.statusOptions[static_cast<std::size_t>(i)]->isChecked())
            return i;
    return -1;
}

// Rows 0, 2 and 5 change and the others keep their letters, so F1 turns --MI-X into I-II-I and F2
// then gives ---I--.
TEST_F(StatusChangeTest, FunctionKeysSetEverySelectedEntryAndRepaintOnlyTheirRows)
{
    struct Case {
        Qt::Key key;
        char shown;
    };
    const Case cases[] = {{Qt::Key_F1, 'I'}, {Qt::Key_F2, '-'}, {Qt::Key_F3, 'M'}, {Qt::Key_F4, 'X'}};
    startWithSample();
    ASSERT_EQ(statusColumn(), "--MI-X");
    selectRows({0, 2, 5});
    for (const Case& c : cases) {
        // Set back for each key, as every one of them has to mark the project changed. Each key's
        // letter also differs from what the rows held, so all three rows really change in each
        // pass.
        window->workspace().projectClean = true;
        QSignalSpy resets(window->listView->model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(window->listView->model(), &QAbstractItemModel::dataChanged);
        press(c.key);
        const std::string expected = std::string() + c.shown + "-" + c.shown + "I-" + c.shown;
        EXPECT_EQ(statusColumn(), expected) << "key " << QTest::toString(QKeySequence(c.key));
        EXPECT_FALSE(window->workspace().projectClean);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(changes.count(), 3);
        // Equal first and last index means each signal covers a single cell, so no row between the
        // selected ones is repainted.
        for (const QList<QVariant>& change : changes)
            EXPECT_EQ(change.at(0).toModelIndex(), change.at(1).toModelIndex());
    }
    EXPECT_EQ(window->workspace().table.entries[2].status, FileStatus::Remove);
}

TEST_F(StatusChangeTest, F8PreselectsTheCurrentEntrysStatusAndCancelChangesNothing)
{
    startWithSample();
    selectRows({1, 3}); // current: img, Ignore
    window->workspace().projectClean = true;
    answers->then<StatusDialog>([](StatusDialog& dialog) {
        EXPECT_EQ(CheckedOption(dialog), 0);
        dialog.cancelButton->click();
    });
    press(Qt::Key_F8);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(statusColumn(), "--MI-X");
    EXPECT_FALSE(window->workspace().projectClean); // asked before the dialog opened

    selectRows({1, 2}); // current: docs\b.htm, Modified
    answers->then<StatusDialog>([](StatusDialog& dialog) {
        EXPECT_EQ(CheckedOption(dialog), 2);
        dialog.statusOptions[3]->click();
        dialog.okButton->click();
    });
    press(Qt::Key_F8);
    // Remove goes to both selected rows, 1 and 2, though only row 2 decided the preselection.
    EXPECT_EQ(statusColumn(), "-XXI-X");
}

TEST_F(StatusChangeTest, F8OnARemovedEntryOpensNothingButChangesRemovedOnesAmongTheSelection)
{
    startWithSample();
    SetEntryStatus(window->workspace(), 4, FileStatus::Removed);
    ASSERT_EQ(statusColumn(), "--MI+X");

    selectRows({0, 4}); // current: the removed entry
    press(Qt::Key_F8);  // a dialog here would fail as unexpected
    EXPECT_EQ(statusColumn(), "--MI+X");

    // The same two rows in the other order: row 0 is now current, so the dialog opens and Modified
    // reaches both, turning the + of the removed entry into M.
    selectRows({4, 0}); // current: docs
    answers->then<StatusDialog>([](StatusDialog& dialog) {
        EXPECT_EQ(CheckedOption(dialog), 1);
        dialog.statusOptions[2]->click();
        dialog.okButton->click();
    });
    press(Qt::Key_F8);
    EXPECT_EQ(statusColumn(), "M-MIMX");
}

// No line is current here; this command works on the whole list, and so preselects unchanged
// whatever the entries hold.
TEST_F(StatusChangeTest, ChangeAllPreselectsUnchangedAndSetsEveryEntryRemovedOnesIncluded)
{
    startWithSample();
    SetEntryStatus(window->workspace(), 4, FileStatus::Removed);
    answers->then<StatusDialog>([](StatusDialog& dialog) { dialog.cancelButton->click(); });
    window->changeStatusActions[1]->trigger();
    EXPECT_EQ(statusColumn(), "--MI+X");

    answers->then<StatusDialog>([](StatusDialog& dialog) {
        EXPECT_EQ(CheckedOption(dialog), 1);
        dialog.statusOptions[0]->click();
        dialog.okButton->click();
    });
    window->changeStatusActions[1]->trigger();
    EXPECT_EQ(statusColumn(), "IIIIII");
    EXPECT_FALSE(window->workspace().projectClean);
}

TEST_F(StatusChangeTest, EscapeInTheDialogCancelsAndTheDialogCentresOverTheWindow)
{
    startWithSample();
    selectRows({2});
    answers->then<StatusDialog>([this](StatusDialog& dialog) {
        const QPoint middle = window->frameGeometry().center();
        EXPECT_LE((dialog.frameGeometry().center() - middle).manhattanLength(), 2);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    press(Qt::Key_F8);
    EXPECT_EQ(statusColumn(), "--MI-X");
    // Closing by Escape must leave no status behind in the dialog object, which the window keeps
    // after it is closed.
    EXPECT_EQ(window->statusDialog->exchangeValue(), StatusDialog::kNoStatus);
}

// What I does beside a rule stands whole between the options and the buttons, in either language.
TEST_F(StatusChangeTest, TheDialogSaysWhatIDoesBesideARuleAboveItsButtons)
{
    startWithSample();
    selectRows({2});
    answers->then<StatusDialog>([](StatusDialog& dialog) {
        const QLabel& note = *dialog.rulesNote;
        EXPECT_TRUE(note.text().startsWith("I keeps an entry in the list")) << note.text().toStdString();
        EXPECT_TRUE(note.isVisible());
        // A wrapped label shows all its text only if it is at least as high as its width demands.
        EXPECT_GE(note.height(), note.heightForWidth(note.width()));
        EXPECT_GT(note.y(), dialog.statusOptions[3]->geometry().bottom());
        EXPECT_GT(dialog.okButton->y(), note.geometry().bottom());
        EXPECT_EQ(dialog.cancelButton->y(), dialog.okButton->y());
        EXPECT_LT(dialog.okButton->geometry().bottom(), dialog.height());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    press(Qt::Key_F8);
    EXPECT_TRUE(answers->allAnswered());
}

TEST_F(StatusChangeTest, ClickShowsTheLineNumberAndDoubleClickOpensTheDialog)
{
    std::vector<FileEntry> entries;
    // Counting from 1000 keeps the numbers at four digits, so name order matches number order and
    // row 6 is page1006.
    for (int i = 0; i < 120; ++i)
        entries.push_back(Entry("page" + std::to_string(1000 + i) + ".htm"));
    start({StartupRequest::Kind::Open, writeProject(entries)});
    clickRow(4);
    // Rows count from 0 and the label from 1.
    QTRY_COMPARE(window->statusLabel->text(), QString("5 / 120"));

    answers->then<StatusDialog>([](StatusDialog& dialog) {
        dialog.statusOptions[2]->click();
        dialog.okButton->click();
    });
    doubleClickRow(6);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->listLine(6), "-M page1006.htm");
}

// Here F8 leaves projectClean alone, unlike a cancelled dialog, because without a current line it
// stops before asking.
TEST_F(StatusChangeTest, WithoutACurrentLineTheKeysDoNothing)
{
    startWithSample();
    window->workspace().projectClean = true;
    press(Qt::Key_F3);
    press(Qt::Key_F8);
    EXPECT_EQ(statusColumn(), "--MI-X");
    EXPECT_TRUE(window->workspace().projectClean);
}

} // namespace
} // namespace qvn::test
