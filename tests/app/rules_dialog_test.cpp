/*
 * Drives the rules dialog and the main window's view of excluded paths against a real folder tree.
 * Each dialog test queues a handler in answers and then triggers the rules action; the handler
 * types patterns, waits until the walk of the local folder has caught up, reads the result groups
 * and closes the dialog. What the dialog kept is then checked in the workspace settings, in the
 * saved project file or in the main list. The walk runs alongside the event loop, so results may
 * be read only after a wait.
 */
#include "app/rules_dialog.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qvn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class RulesDialogTest : public WindowTest {
  protected:
    // The tree is laid down before a test starts the window, so the first walk already finds it: a
    // folder to exclude, a backup file, a plain page and a folder that stands for the server's
    // own.
    RulesDialogTest()
    {
        for (const char* file : {"site/.git/HEAD", "site/index.htm", "site/draft.bak", "site/uploads/a.jpg"})
            dir.writeFile(file, "x");
    }

    // The list once the patterns as they stand are shown.
    static void WaitForList(RulesDialog& dialog)
    {
        // qWaitFor keeps the event loop turning, without which neither the typing pause nor the
        // end of the walk could be noticed. Ten seconds is the limit, not the usual wait.
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.looking(); }, 10000));
        EXPECT_FALSE(dialog.lookingLabel->isVisible());
    }

    // Joins path and rule with two spaces, giving for example "draft.bak  site.qvn
    // [exclude]:2:*.bak", so that one comparison covers both columns and the order of the rows.
    static std::vector<std::string> Rows(const QTreeWidgetItem* group)
    {
        std::vector<std::string> rows;
        for (int k = 0; k < group->childCount(); ++k)
            rows.push_back(group->child(k)->text(0).toStdString() + "  " +
                           group->child(k)->text(1).toStdString());
        return rows;
    }

    // Sends real key presses, so the dialog sees the text grow one character at a time as it does
    // for a user. Line breaks are sent as Return between the parts of the split text. The cursor
    // goes to the end first, so existing patterns are kept and added to.
    static void Type(QPlainTextEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        const QStringList lines = text.split('\n');
        for (qsizetype at = 0; at < lines.size(); ++at) {
            if (at > 0)
                QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClicks(edit, lines[at]);
        }
    }

    // The project file without its password, which each save protects afresh.
    static std::string WithoutPassword(const std::string& path)
    {
        std::string text = ReadWholeFile(path);
        const std::size_t from = text.find("password=");
        // Cuts the line together with its newline. If the line is the last and has no newline,
        // find gives npos, npos + 1 wraps to 0, and 0 - from becomes a huge count that erase
        // limits to the rest of the text.
        if (from != std::string::npos)
            text.erase(from, text.find('\n', from) + 1 - from);
        return text;
    }

    // findChild takes the first button box it meets, so this relies on the dialog having just one.
    // A standard button missing from the box comes back as null.
    static QPushButton* Button(RulesDialog& dialog, QDialogButtonBox::StandardButton which)
    {
        return dialog.findChild<QDialogButtonBox*>()->button(which);
    }
};

TEST_F(RulesDialogTest, TheListFollowsThePatternsAsTypedAndOkKeepsThem)
{
    startWithSample();
    EXPECT_TRUE(window->rulesAction->isEnabled());
    answers->then<RulesDialog>([](RulesDialog& dialog) {
        WaitForList(dialog);
        EXPECT_EQ(dialog.excludedGroup->text(0), "Excluded: 0 paths");
        Type(dialog.excludeEdit, ".git/\n*.bak");
        // looking() has to turn true with the first change, before any walk has begun; otherwise
        // WaitForList would return at once and the old rows would be read as the new result.
        EXPECT_TRUE(dialog.looking()) << "the walk waits for the typing to pause";
        WaitForList(dialog);
        EXPECT_EQ(dialog.excludedGroup->text(0), "Excluded: 2 paths");
        // An excluded folder is one row, and site/.git/HEAD below it gets none, hence 2 paths. The
        // rule reads as source, section, line within the patterns and the pattern itself.
        EXPECT_THAT(Rows(dialog.excludedGroup), ElementsAre(".git/  site.qvn [exclude]:1:.git/",
                                                            "draft.bak  site.qvn [exclude]:2:*.bak"));
        // The server's own folder, which the local folder also holds, and a file only the list knows.
        Type(dialog.protectEdit, "/uploads/\nindex.htm");
        WaitForList(dialog);
        EXPECT_EQ(dialog.protectedGroup->text(0), "Protected: 3 paths");
        // Unlike the excluded group, this one lists a protected folder and the file in it
        // separately, both with the rule that matched the folder. With index.htm from the second
        // line that makes 3 paths.
        EXPECT_THAT(Rows(dialog.protectedGroup),
                    ElementsAre("index.htm  site.qvn [protect]:2:index.htm",
                                "uploads/  site.qvn [protect]:1:/uploads/",
                                "uploads/a.jpg  site.qvn [protect]:1:/uploads/"));
        dialog.deleteExcludedBox->setChecked(true);
        Button(dialog, QDialogButtonBox::Ok)->click();
    });
    // The handler runs while this call is under way and closes the dialog, so the settings can be
    // read as soon as it returns.
    window->rulesAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    const ProjectSettings& settings = window->workspace().settings;
    // The dialog shows one pattern per line, while the settings hold them on a single line
    // separated by spaces.
    EXPECT_EQ(settings.excludePatterns, ".git/ *.bak");
    EXPECT_EQ(settings.protectPatterns, "/uploads/ index.htm");
    EXPECT_TRUE(settings.deleteExcluded);
    EXPECT_EQ(window->windowTitle().front(), '*') << "the project now differs from its file";
}

TEST_F(RulesDialogTest, CancelAndOkWithNothingChangedLeaveTheProjectFileAsItWas)
{
    const std::string project = writeProject(SampleEntries());
    // Read before the window starts, so it is the file as the project writer left it.
    const std::string before = WithoutPassword(project);
    start({StartupRequest::Kind::Open, project});
    answers->then<RulesDialog>([](RulesDialog& dialog) {
        // Both a pattern and the check box are changed, since Cancel has to drop each of them.
        // There is no wait here, so the dialog also closes with its list still out of date.
        Type(dialog.excludeEdit, "*.htm");
        dialog.deleteExcludedBox->setChecked(true);
        Button(dialog, QDialogButtonBox::Cancel)->click();
    });
    window->rulesAction->trigger();
    answers->then<RulesDialog>([](RulesDialog& dialog) {
        WaitForList(dialog);
        Button(dialog, QDialogButtonBox::Ok)->click();
    });
    window->rulesAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    // Saving is what would bring a stray setting into the file, so the comparison comes after it.
    press(Qt::Key_S, Qt::ControlModifier);
    const std::string after = WithoutPassword(project);
    EXPECT_EQ(after, before);
    // Empty rules must leave no trace at all, not even an empty section or a key that is switched
    // off.
    EXPECT_THAT(after, Not(HasSubstr("exclude")));
}

// Off by default; checked, the list shows below the entries what the rules leave out, greyed and
// out of reach of the entries' commands, each with its rule, and follows a change of the rules.
TEST_F(RulesDialogTest, ViewShowsExcludedPathsGreyedBelowTheEntriesWithTheirRule)
{
    startWithSample();
    window->workspace().settings.excludePatterns = ".git/ *.bak";
    const QAbstractItemModel& rows = *window->listView->model();
    const int entries = window->listCount();
    EXPECT_FALSE(window->showExcludedAction->isChecked());
    // Patterns alone add no rows; they appear only once the view option is checked.
    EXPECT_EQ(rows.rowCount(), entries);

    window->showExcludedAction->trigger();
    // The rows arrive when the walk is done, so the count is polled. The two extra ones are .git
    // and draft.bak.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows.rowCount() == entries + 2; }, 10000)) << rows.rowCount();
    EXPECT_EQ(window->listCount(), entries) << "the entries' count stays theirs";
    std::vector<std::string> shown;
    for (int row = entries; row < rows.rowCount(); ++row) {
        const QModelIndex index = rows.index(row, 0);
        shown.push_back(rows.data(index).toString().toStdString() + "  " +
                        rows.data(index, Qt::ToolTipRole).toString().toStdString());
        EXPECT_FALSE(rows.flags(index) & (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
    // The first character tells folder from file as it does for entries, and the status place
    // stays blank because an excluded path has no status.
    EXPECT_THAT(shown, ElementsAre("d  .git  Excluded by site.qvn [exclude]:1:.git/",
                                   "-  draft.bak  Excluded by site.qvn [exclude]:2:*.bak"));
    // Selecting all is the broadest way to reach a row. Leaving out the excluded ones keeps
    // commands that work on the selection away from them.
    window->listView->selectAll();
    EXPECT_EQ(window->listView->selectionModel()->selectedRows().size(), entries);

    answers->then<RulesDialog>([](RulesDialog& dialog) {
        WaitForList(dialog);
        // Replaces the whole text, so *.bak is gone and draft.bak is no longer left out. One
        // excluded row should remain in the main list.
        dialog.excludeEdit->setPlainText(".git/");
        WaitForList(dialog);
        Button(dialog, QDialogButtonBox::Ok)->click();
    });
    window->rulesAction->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows.rowCount() == entries + 1; }, 10000)) << rows.rowCount();

    window->showExcludedAction->trigger();
    EXPECT_EQ(rows.rowCount(), entries);
}

// The walk runs on while the dialog closes; it must end with it and show nothing.
TEST_F(RulesDialogTest, ClosingWhileTheFolderIsWalkedEndsTheWalk)
{
    // Makes 200 x 20 = 4000 files, so that the walk has enough to do to be still under way when
    // the dialog is cancelled.
    for (int folder = 0; folder < 200; ++folder)
        for (int file = 0; file < 20; ++file)
            dir.writeFile("site/f" + std::to_string(folder) + "/p" + std::to_string(file) + ".htm", "x");
    startWithSample();
    // Cancels without WaitForList; waiting would let the walk finish and leave nothing to test.
    answers->then<RulesDialog>(
        [](RulesDialog& dialog) { Button(dialog, QDialogButtonBox::Cancel)->click(); });
    window->rulesAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
}

} // namespace
} // namespace qvn::test
