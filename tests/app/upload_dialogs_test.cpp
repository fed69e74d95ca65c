// The plan dialog before an upload, the box after a failed one and the status line's label.
#include "app/elided_label.h"
#include "app/plan_dialog.h"
#include "app/run_report.h"
#include "lang/message_numbers.h"
#include "modal_answers.h"
#include "support/test_workspace.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

FileEntry Entry(const std::string& name, FileStatus status, std::int32_t size = 100)
{
    FileEntry entry;
    entry.status = status;
    entry.size = size;
    entry.fileName = name;
    return entry;
}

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
    const LanguageCatalogue& language = tw.language;
};

TEST_F(UploadDialogs, NothingIsAskedWhenNothingWouldBeRemoved)
{
    ModalAnswers answers; // fails on any dialog
    EXPECT_TRUE(ConfirmUploadPlan(nullptr, PlanOf({Entry("index.html", FileStatus::Modified)}), language));
}

TEST_F(UploadDialogs, PlanListsEveryRemovalAndEnterCancels)
{
    const UploadPlan plan =
        PlanOf({Entry("a.html", FileStatus::Remove), Entry("index.html", FileStatus::Modified, 2048),
                Entry("robots.txt", FileStatus::Ignore)});
    ModalAnswers answers;
    answers.then<PlanDialog>([](PlanDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Upload plan");
        EXPECT_EQ(dialog.laRemovals->text(), "This upload removes 2 entries from the server:");
        ASSERT_EQ(dialog.liRemovals->count(), 2);
        EXPECT_EQ(dialog.liRemovals->item(0)->text(), "del   robots.txt");
        EXPECT_EQ(dialog.liRemovals->item(1)->text(), "del   a.html");
        EXPECT_FALSE(dialog.laIgnored->isHidden()) << "robots.txt is marked I and goes all the same";
        EXPECT_EQ(dialog.laTransfers->text(), "It creates 0 folders and sends 1 file (2.0 KB).");
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    EXPECT_FALSE(ConfirmUploadPlan(nullptr, plan, language)) << "Enter by habit removes nothing";
    answers.then<PlanDialog>([](PlanDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(ConfirmUploadPlan(nullptr, plan, language));
    answers.then<PlanDialog>([](PlanDialog& dialog) { dialog.btUpload->click(); });
    EXPECT_TRUE(ConfirmUploadPlan(nullptr, plan, language));
    EXPECT_TRUE(answers.allAnswered());
}

TEST_F(UploadDialogs, PlanWithoutIgnoredRemovalsHidesTheNote)
{
    PlanDialog dialog(nullptr, PlanOf({Entry("a.html", FileStatus::Remove)}), language);
    EXPECT_TRUE(dialog.laIgnored->isHidden());
}

TEST_F(UploadDialogs, FailureBoxTellsTheFirstErrorAndWhatToDoAndOffersTheLog)
{
    const SessionFailure refused{SessionError::ServerReply, "530 Login incorrect.\r\n"};
    UploadOutcome summary;
    summary.failures = {{-1, "530 Login incorrect. [wininet 12003]", refused},
                        {-1, "The request has timed out. [wininet 12002]", std::nullopt}};
    const QString text = RunFailureText(summary, language);
    EXPECT_TRUE(text.startsWith("The upload ended with 2 errors. The first one:"));
    EXPECT_TRUE(text.contains("ERROR: 530 Login incorrect. [wininet 12003]"));
    EXPECT_TRUE(text.contains("Check both in Project > Settings."));

    ModalAnswers answers;
    answers.then<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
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
    label.show();
    const QString whole = "The project could not be saved to /home/me/site.qvn: the file is write-protected";
    label.setText(whole);
    EXPECT_EQ(label.text(), whole);
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026))) << label.shownText().toStdString();
    EXPECT_EQ(label.toolTip(), whole);
    label.resize(2000, 20);
    EXPECT_EQ(label.shownText(), whole);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

} // namespace
} // namespace qvn::test
