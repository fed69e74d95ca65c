// The plan dialog before an upload, the box after a failed one and the status line's label.
#include "app/elided_label.h"
#include "app/message_boxes.h"
#include "app/plan_dialog.h"
#include "app/run_report.h"
#include "lang/message_numbers.h"
#include "modal_answers.h"
#include "support/test_workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

// A folder's size is forced to -1 whatever the caller passes, so leaving the argument out does no
// harm; a file gets 100 bytes unless told otherwise.
FileEntry Entry(const std::string& name, FileStatus status, std::int32_t size = 100, bool folder = false)
{
    FileEntry entry;
    entry.status = status;
    entry.folder = folder;
    entry.size = folder ? -1 : size;
    entry.fileName = name;
    return entry;
}

// Plans with the default order and no server protection; a test that needs either calls PlanUpload
// itself. The table ends with this call, so tests reach the entries through the operations of the
// returned plan.
UploadPlan PlanOf(std::initializer_list<FileEntry> entries)
{
    FileTable table;
    for (const FileEntry& entry : entries)
        AddEntry(table, entry);
    return PlanUpload(table);
}

class UploadDialogs : public testing::Test {
  protected:
    TestWorkspace tw;
    // Bound to a member of tw, so tw has to stay declared above it: members are built in the order
    // of their declaration.
    const LanguageCatalogue& language = tw.language;
};

// The last argument of ConfirmUploadPlan is the project's tick. An empty result means the user
// cancelled; otherwise the result holds the plan to run and the tick as the dialog left it.
TEST_F(UploadDialogs, PlanComesBeforeEveryUploadUnlessAskedOnlyForRemovals)
{
    const UploadPlan sendsOnly = PlanOf({Entry("index.html", FileStatus::Modified)});
    {
        ModalAnswers answers; // fails on any dialog
        const auto choice = ConfirmUploadPlan(nullptr, sendsOnly, language, true);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->plan.filesSent, 1);
        EXPECT_TRUE(choice->onlyForRemovals);
    }
    ModalAnswers answers;
    // Answers are queued before the call that opens the dialog, because that call returns only
    // once the dialog is closed.
    answers.then<PlanDialog>([](PlanDialog& dialog) {
        EXPECT_FALSE(dialog.ckOnlyForRemovals->isChecked()) << "unticked unless the project says so";
        dialog.ckOnlyForRemovals->setChecked(true);
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    const auto choice = ConfirmUploadPlan(nullptr, sendsOnly, language, false);
    ASSERT_TRUE(choice) << "Enter uploads when nothing is removed";
    // False went in and true comes out: the tick is read back from the dialog, not copied from the
    // argument.
    EXPECT_TRUE(choice->onlyForRemovals);
    // Something removed: the plan comes whatever the tick says.
    answers.then<PlanDialog>([](PlanDialog& dialog) { dialog.btCancel->click(); });
    EXPECT_FALSE(ConfirmUploadPlan(nullptr, PlanOf({Entry("a.html", FileStatus::Remove)}), language, true));
    // Expectations inside a handler count only if its dialog appeared. This catches one that never
    // did.
    EXPECT_TRUE(answers.allAnswered());
}

// Puts both columns of each row into one string. The bar stays when the second column is empty, so
// a removal reads "a.html|" and a file "index.html|2.0 KB". Hidden rows are included.
std::vector<std::string> RowTexts(const QTreeWidgetItem* group)
{
    std::vector<std::string> texts;
    for (int k = 0; k < group->childCount(); ++k)
        texts.push_back(group->child(k)->text(0).toStdString() + "|" +
                        group->child(k)->text(1).toStdString());
    return texts;
}

TEST_F(UploadDialogs, PlanListsEveryOperationGroupedAndCountedAndEnterCancelsARemoval)
{
    // Covers each kind of operation at once. The two files add up to 1536 + 2048 = 3584 bytes,
    // which is 3.5 KB, and the ignored robots.txt counts as the second removal.
    const UploadPlan plan =
        PlanOf({Entry("a.html", FileStatus::Remove), Entry("img", FileStatus::Modified, -1, true),
                Entry("img\\logo.gif", FileStatus::Modified, 1536),
                Entry("index.html", FileStatus::Modified, 2048), Entry("robots.txt", FileStatus::Ignore)});
    ModalAnswers answers;
    answers.then<PlanDialog>([](PlanDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Upload plan");
        EXPECT_EQ(dialog.laSummary->text(),
                  "This upload removes 2 entries from the server. It creates 1 folder "
                  "and sends 2 files (3.5 KB).");
        EXPECT_EQ(dialog.group(PlanDialog::Removals)->text(0), "Remove 2 entries from the server");
        // Removals run from the last table entry to the first, so robots.txt stands before a.html.
        EXPECT_EQ(RowTexts(dialog.group(PlanDialog::Removals)),
                  (std::vector<std::string>{"robots.txt|", "a.html|"}));
        EXPECT_EQ(dialog.group(PlanDialog::Folders)->text(0), "Create 1 folder");
        EXPECT_EQ(RowTexts(dialog.group(PlanDialog::Folders)), (std::vector<std::string>{"img/|"}));
        EXPECT_EQ(dialog.group(PlanDialog::Files)->text(0), "Send 2 files (3.5 KB)");
        // Rows show paths with / although the table stores them with a backslash; a folder's row
        // above also ends in / and has no size.
        EXPECT_EQ(RowTexts(dialog.group(PlanDialog::Files)),
                  (std::vector<std::string>{"img/logo.gif|1.5 KB", "index.html|2.0 KB"}));
        EXPECT_FALSE(dialog.laIgnored->isHidden()) << "robots.txt is marked I and goes all the same";
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    EXPECT_FALSE(ConfirmUploadPlan(nullptr, plan, language, false)) << "Enter by habit removes nothing";
    // The same plan is offered three times: Enter and Escape must both come back empty before the
    // click on Upload lets it through.
    answers.then<PlanDialog>([](PlanDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(ConfirmUploadPlan(nullptr, plan, language, false));
    answers.then<PlanDialog>([](PlanDialog& dialog) { dialog.btUpload->click(); });
    const auto choice = ConfirmUploadPlan(nullptr, plan, language, false);
    ASSERT_TRUE(choice);
    // Nothing was unticked, so the confirmed plan must hold as many operations as the one passed
    // in.
    EXPECT_EQ(choice->plan.operations.size(), plan.operations.size());
    EXPECT_TRUE(answers.allAnswered());
}

TEST_F(UploadDialogs, PlanWithoutIgnoredRemovalsHidesTheNoteAndEmptyGroups)
{
    // The dialog is built but never shown, which is why these checks ask isHidden: it tells
    // whether a widget was hidden itself, while isVisible would be false for all of them here.
    PlanDialog dialog(nullptr, PlanOf({Entry("a.html", FileStatus::Remove)}), language);
    EXPECT_TRUE(dialog.laIgnored->isHidden());
    EXPECT_FALSE(dialog.group(PlanDialog::Removals)->isHidden());
    EXPECT_TRUE(dialog.group(PlanDialog::Folders)->isHidden());
    EXPECT_TRUE(dialog.group(PlanDialog::Files)->isHidden());
}

// What the server keeps is told in a group of its own, counted and filtered like the others, and
// whatever is ticked the run never gets it.
TEST_F(UploadDialogs, ProtectedPathsShowInAGroupOfTheirOwnThatNothingTicksIn)
{
    // Filled by hand because PlanOf plans without any protection.
    FileTable table;
    for (const FileEntry& entry :
         {Entry(".htaccess", FileStatus::Modified), Entry("media", FileStatus::Remove, -1, true),
          Entry("media\\uploads", FileStatus::Remove, -1, true), Entry("index.html", FileStatus::Modified)})
        AddEntry(table, entry);
    // Two rules leave three paths alone: .htaccess and media/uploads are named, and media stays
    // because removing it could take the protected folder inside it along. Only index.html is
    // still to be sent.
    const UploadPlan plan = PlanUpload(
        table, UploadOrder::RemovalsFirst,
        ServerProtection(ProjectRuleList("/.htaccess /media/uploads/", "site.qvn [protect]", false)));
    PlanDialog dialog(nullptr, plan, language);
    QTreeWidgetItem* group = dialog.group(PlanDialog::Protected);
    EXPECT_FALSE(group->isHidden());
    EXPECT_EQ(group->text(0), "Left alone, protected on the server: 3 paths");
    EXPECT_EQ(RowTexts(group),
              (std::vector<std::string>{"media/uploads/  (protected)|",
                                        "media/  (may hold a protected path)|", ".htaccess  (protected)|"}));
    // Without a check box on the group or its rows, the user has no way to tick a protected path
    // into the run.
    EXPECT_FALSE(group->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(group->child(0)->flags() & Qt::ItemIsUserCheckable);
    dialog.txFilter->setText("HTACCESS");
    // Child 0 is media/uploads/ and child 2 is .htaccess, in the row order checked above; the
    // capitals of the filter must not matter.
    EXPECT_TRUE(group->child(0)->isHidden());
    EXPECT_FALSE(group->child(2)->isHidden());
    EXPECT_TRUE(dialog.group(PlanDialog::Removals)->isHidden());
    dialog.txFilter->setText("");
    EXPECT_EQ(dialog.chosenPlan().protectedSkips.size(), 3u);
    EXPECT_TRUE(PlanDialog(nullptr, PlanOf({Entry("a.html", FileStatus::Remove)}), language)
                    .group(PlanDialog::Protected)
                    ->isHidden());
}

// What an unticked entry takes along, and what ticking it again brings back.
TEST_F(UploadDialogs, LeavingOutKeepsWhatIsLeftConsistent)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, bool>> clicks; // entry, ticked afterwards
        const char* leftOut;                              // names in table order, " " between
    };
    // Two rules pull in opposite directions. A file sent needs its folders made: unticking new
    // drops four entries, then ticking new\sub\b.htm brings back new and new\sub, leaving only
    // new\a.htm out. A folder can go only when it is empty: keeping old\deep\x.htm keeps old\deep
    // and old as well, while keeping old alone still lets its contents go.
    const Case cases[] = {
        {"an uncreated folder takes its contents along",
         {{"new", false}},
         "new new\\a.htm new\\sub new\\sub\\b.htm"},
        {"a file sent brings its folders back", {{"new", false}, {"new\\sub\\b.htm", true}}, "new\\a.htm"},
        {"a file left out keeps its folder made", {{"new\\a.htm", false}}, "new\\a.htm"},
        {"a file kept on the server keeps its folders there",
         {{"old\\deep\\x.htm", false}},
         "old old\\deep old\\deep\\x.htm"},
        {"a folder removed takes its contents along again", {{"old\\deep\\x.htm", false}, {"old", true}}, ""},
        {"a neighbour with a longer name is no content", {{"old", false}}, "old"},
    };
    // new-page.htm and old-page.htm begin with a folder's name but lie outside it, so they catch a
    // comparison of prefixes that forgets the separator.
    const UploadPlan plan = PlanOf({
        Entry("new", FileStatus::Modified, -1, true),
        Entry("new\\a.htm", FileStatus::Modified),
        Entry("new\\sub", FileStatus::Modified, -1, true),
        Entry("new\\sub\\b.htm", FileStatus::Modified),
        Entry("new-page.htm", FileStatus::Modified),
        Entry("old", FileStatus::Remove, -1, true),
        Entry("old\\deep", FileStatus::Remove, -1, true),
        Entry("old\\deep\\x.htm", FileStatus::Remove),
        Entry("old-page.htm", FileStatus::Remove),
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so no tick carries over from the one before.
        PlanDialog dialog(nullptr, plan, language);
        // The clicks are applied in order, since a later one may undo part of an earlier one. Rows
        // are looked up by the table's name, with backslashes, not by the text they show.
        for (const auto& [name, on] : c.clicks)
            dialog.rowOf(name)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        const UploadPlan chosen = dialog.chosenPlan();
        // Removals run from the last entry to the first: the names in table order.
        std::string inTableOrder;
        // The 9 is the number of entries in the plan above and has to grow with it. Going by index
        // first restores table order, as the operations themselves are ordered for the run.
        for (std::int32_t i = 0; i < 9; ++i)
            for (const PlannedOperation& operation : plan.operations)
                if (operation.index == i && dialog.leftOut().contains(i))
                    inTableOrder += (inTableOrder.empty() ? "" : " ") + operation.entry.fileName;
        EXPECT_EQ(inTableOrder, c.leftOut);
        // Each entry is either run or left out, never both or neither: the first case leaves out 4
        // and runs 5 of the 9.
        EXPECT_EQ(chosen.operations.size() + dialog.leftOut().size(), plan.operations.size());
        QCoreApplication::processEvents(); // the counts follow a moment later
        if (!dialog.leftOut().empty()) {
            EXPECT_TRUE(dialog.laSummary->text().endsWith(QString::number(dialog.leftOut().size()) +
                                                          (dialog.leftOut().size() == 1
                                                               ? " entry is left out of this upload."
                                                               : " entries are left out of this upload.")))
                << dialog.laSummary->text().toStdString();
        }
    }
}

TEST_F(UploadDialogs, UntickingAGroupLeavesItsWholeSideOutAndTheCountsFollow)
{
    PlanDialog dialog(
        nullptr,
        PlanOf({Entry("a.html", FileStatus::Remove), Entry("b.html", FileStatus::Modified, 1024),
                Entry("c.html", FileStatus::Modified, 1024)}),
        language);
    dialog.group(PlanDialog::Files)->setCheckState(0, Qt::Unchecked);
    // Group texts are refreshed from the event loop, so they are read only after pending events
    // have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.chosenPlan().filesSent, 0);
    EXPECT_EQ(dialog.chosenPlan().removals.size(), 1u);
    EXPECT_EQ(dialog.group(PlanDialog::Files)->text(0), "Send 0 files (0.0 B)");
    dialog.rowOf("c.html")->setCheckState(0, Qt::Checked);
    QCoreApplication::processEvents();
    // Exactly 1024 bytes are still written in bytes; the 1536 of the earlier test already read 1.5
    // KB.
    EXPECT_EQ(dialog.group(PlanDialog::Files)->text(0), "Send 1 file (1,024.0 B)");
    // One of the two files is ticked again, so the group shows neither a full tick nor none.
    EXPECT_EQ(dialog.group(PlanDialog::Files)->checkState(0), Qt::PartiallyChecked);
}

TEST_F(UploadDialogs, FilterShowsTheRowsWhosePathHoldsTheTextInAnyCase)
{
    PlanDialog dialog(
        nullptr,
        PlanOf({Entry("Images", FileStatus::Modified, -1, true),
                Entry("Images\\Logo.gif", FileStatus::Modified), Entry("index.html", FileStatus::Modified),
                Entry("old.gif", FileStatus::Remove)}),
        language);
    // Lists the visible rows in the order of the groups. A hidden group is skipped whole, because
    // its rows need not be marked hidden themselves.
    const auto shown = [&] {
        std::string rows;
        for (const auto which : {PlanDialog::Removals, PlanDialog::Folders, PlanDialog::Files}) {
            const QTreeWidgetItem* group = dialog.group(which);
            if (group->isHidden())
                continue;
            for (int k = 0; k < group->childCount(); ++k)
                if (!group->child(k)->isHidden())
                    rows += (rows.empty() ? "" : " ") + group->child(k)->text(0).toStdString();
        }
        return rows;
    };
    QTest::keyClicks(dialog.txFilter, ".GIF");
    EXPECT_EQ(shown(), "old.gif Images/Logo.gif");
    // The folder's own row, Images/, lacks the l after the slash and so drops out.
    dialog.txFilter->setText("images/l");
    EXPECT_EQ(shown(), "Images/Logo.gif") << "paths are filtered as they are shown, with /";
    dialog.txFilter->clear();
    EXPECT_EQ(shown(), "old.gif Images/ Images/Logo.gif index.html");
    EXPECT_EQ(dialog.chosenPlan().operations.size(), 4u) << "a filter leaves nothing out";
}

// Safe mode's files changed on the server come first, each with its own choice; what is left out
// of the run needs none.
TEST_F(UploadDialogs, ServerChangesComeFirstEachWithItsChoice)
{
    const UploadPlan plan =
        PlanOf({Entry("a.html", FileStatus::Modified), Entry("b.html", FileStatus::Modified),
                Entry("c.html", FileStatus::Modified)});
    // The first number is the entry's index in the table, which ties each conflict to its
    // operation in the plan.
    const std::vector<ServerConflict> conflicts = {
        {0, "a.html", "1,310 bytes, was 1,202", {}},
        {1, "b.html", "modified 2026-12-25 11:02 UTC, was 2026-12-20 10:00 UTC", {}},
        {2, "c.html", "90 bytes, was 100", {}},
    };
    ModalAnswers answers;
    answers.then<PlanDialog>([](PlanDialog& dialog) {
        const QTreeWidgetItem* group = dialog.group(PlanDialog::Conflicts);
        EXPECT_FALSE(group->isHidden());
        EXPECT_EQ(group->text(0), "Changed on the server since their last upload: 3 files");
        // A failed ASSERT in here leaves only the handler, not the test, but it keeps the lines
        // below from reaching past the rows.
        ASSERT_EQ(group->childCount(), 3);
        EXPECT_EQ(group->child(0)->text(0), "a.html  (changed on the server: 1,310 bytes, was 1,202)");
        ASSERT_EQ(dialog.conflictChoices.size(), 3u);
        for (const QComboBox* choice : dialog.conflictChoices)
            EXPECT_EQ(choice->currentText(), "Leave it for a later upload") << "what the run does unasked";
        EXPECT_TRUE(dialog.btCancel->isDefault()) << "a change on the server is no habit to confirm";
        // Choice 1 overwrites the server's file and choice 2 keeps it, as the results below show.
        // c.html is set to overwrite too but then unticked, so it must appear in neither list.
        dialog.conflictChoices[0]->setCurrentIndex(1);
        dialog.conflictChoices[1]->setCurrentIndex(2);
        dialog.conflictChoices[2]->setCurrentIndex(1);
        dialog.rowOf("c.html")->setCheckState(0, Qt::Unchecked);
        dialog.btUpload->click();
    });
    const auto choice = ConfirmUploadPlan(nullptr, plan, language, true, conflicts);
    ASSERT_TRUE(choice) << "asked although nothing but a file changed on the server";
    EXPECT_EQ(choice->overwrite, (std::vector<ServerConflict>{conflicts[0]}));
    EXPECT_EQ(choice->keep, (std::vector<ServerConflict>{conflicts[1]}));
    EXPECT_TRUE(answers.allAnswered());
}

// A changed server key: the warning in front, what backs it below, and Enter says No.
TEST(TrustWarning, PutsTheWarningFirstWithNoAsTheDefault)
{
    ModalAnswers answers;
    // The double \r parts the warning from its details; a single \r within the details becomes a
    // line break in the box.
    const std::string text =
        "Warning: the server shows another certificate.\r\rTrusted until now: old\rShown now: new";
    // The first round answers with Enter and must give false, the second clicks Yes and must give
    // true.
    for (const bool yes : {false, true}) {
        answers.then<QMessageBox>([yes](QMessageBox& box) {
            EXPECT_EQ(box.icon(), QMessageBox::Warning);
            EXPECT_EQ(box.text(), "Warning: the server shows another certificate.");
            EXPECT_EQ(box.informativeText(), "Trusted until now: old\nShown now: new");
            EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
            if (yes)
                box.button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(&box, Qt::Key_Return);
        });
        EXPECT_EQ(AskWarningBox(nullptr, "Quorvane", text), yes);
    }
    EXPECT_TRUE(answers.allAnswered());
}

TEST_F(UploadDialogs, FailureBoxTellsTheFirstErrorAndWhatToDoAndOffersTheLog)
{
    const SessionFailure refused{SessionError::ServerReply, "530 Login incorrect.\r\n"};
    UploadOutcome summary;
    // Only the first failure carries the session's reply; the second has just its text. The box
    // quotes the first and takes its advice on the login from it.
    summary.failures = {{-1, "530 Login incorrect. [wininet 12003]", refused},
                        {-1, "The request has timed out. [wininet 12002]", std::nullopt}};
    const QString text = RunFailureText(summary, language);
    EXPECT_TRUE(text.startsWith("The upload ended with 2 errors. The first one:"));
    EXPECT_TRUE(text.contains("ERROR: 530 Login incorrect. [wininet 12003]"));
    EXPECT_TRUE(text.contains("Check both in Project > Settings."));

    ModalAnswers answers;
    answers.then<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        // The button is found by its object name, so renaming it in the box breaks this lookup.
        box.findChild<QPushButton*>("btShowLog")->click();
    });
    EXPECT_TRUE(ShowRunFailure(nullptr, summary, language));
    answers.then<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_FALSE(ShowRunFailure(nullptr, summary, language));
}

TEST(ElidedLabel, LongTextEndsWithAnEllipsisAndShowsWholeAsTooltip)
{
    ElidedLabel label;
    label.resize(120, 20);
    // Qt holds back resize events while a widget is hidden, so the label is shown for the later
    // resize to take effect at once.
    label.show();
    const QString whole = "The project could not be saved to /home/me/site.qvn: the file is write-protected";
    label.setText(whole);
    // Only the drawn text is cut; text() still returns the whole, which is what lets a wider label
    // show it again.
    EXPECT_EQ(label.text(), whole);
    // The ellipsis is the single character U+2026, not three dots.
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026))) << label.shownText().toStdString();
    EXPECT_EQ(label.toolTip(), whole);
    label.resize(2000, 20);
    EXPECT_EQ(label.shownText(), whole);
    // Once the whole text fits, the tooltip would only repeat it, so it has to be cleared.
    EXPECT_TRUE(label.toolTip().isEmpty());
}

} // namespace
} // namespace qvn::test
