// F6 in the window: the plan before the server changes, the summary and the error box after.
#include "app/plan_dialog.h"
#include "platform/file_ops.h"
#include "support/ftp_servers.h"
#include "window_fixture.h"

#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace qvn::test {
namespace {

class UploadWindowTest : public WindowTest {
  protected:
    void SetUp() override
    {
        served = dir.makeFolder("served");
        dir.writeFile("served/index.htm", "old home");
        dir.writeFile("served/docs/a.htm", "<p>a</p>");
        dir.writeFile("site/docs/b.htm", "<p>b</p>");
        server = FtpServer::StartPyftpdlib(served, login);
        ASSERT_TRUE(server);
        startWithSample();
        ProjectSettings& settings = window->workspace().settings;
        settings.server = server->address();
        settings.user = login.user;
        settings.password = login.password;
        settings.remoteFolder = "";
    }

    std::string served;
    FtpLogin login{"qvn", RandomPassword()};
    std::unique_ptr<FtpServer> server;
};

TEST_F(UploadWindowTest, CancelledPlanLeavesTheServerAsItWas)
{
    answers->then<PlanDialog>([](PlanDialog& plan) {
        ASSERT_EQ(plan.liRemovals->count(), 2);
        EXPECT_EQ(plan.liRemovals->item(0)->text(), "del   index.htm");
        EXPECT_EQ(plan.liRemovals->item(1)->text(), "rmdir img") << "the I folder goes from the server too";
        EXPECT_FALSE(plan.laIgnored->isHidden());
        plan.btCancel->click();
    });
    press(Qt::Key_F6);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_FALSE(window->showingLog());
    EXPECT_EQ(ReadWholeFile(served + "/index.htm"), "old home");
    EXPECT_EQ(statusColumn(), "--MI-X");
}

TEST_F(UploadWindowTest, ConfirmedPlanUploadsAndTheStatusLineSumsUp)
{
    answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
    press(Qt::Key_F6);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_FALSE(FileExists(served + "/index.htm"));
    EXPECT_EQ(ReadWholeFile(served + "/docs/b.htm"), "<p>b</p>");
    const std::string status = window->statusLabel->text().toStdString();
    EXPECT_TRUE(status.starts_with("1 sent, 1 removed, 0 failed, ")) << status;
    EXPECT_TRUE(window->progressBar->isHidden());
}

TEST_F(UploadWindowTest, WrongPasswordEndsWithAdviceAndTheLogOneClickAway)
{
    window->workspace().settings.password = "wrong";
    answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
    answers->then<QMessageBox>([](QMessageBox& box) {
        EXPECT_TRUE(box.text().contains("Check both in Project > Settings.")) << box.text().toStdString();
        EXPECT_TRUE(box.text().contains("ERROR: 530")) << box.text().toStdString();
        box.findChild<QPushButton*>("btShowLog")->click();
    });
    press(Qt::Key_F6);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_TRUE(window->showingLog());
    ASSERT_GE(window->listCurrentRow(), 0);
    EXPECT_TRUE(window->listLine(window->listCurrentRow()).starts_with("ERROR: 530"));
    EXPECT_TRUE(window->statusLabel->text().startsWith("0 sent, 0 removed, 1 failed"));
    EXPECT_EQ(ReadWholeFile(served + "/index.htm"), "old home");
}

} // namespace
} // namespace qvn::test
