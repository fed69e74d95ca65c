/*
 * Runs the update and upload commands through their keys and checks what the user is left with:
 * the list, the status line, the log view and the files on the server. Every test starts from an
 * empty project over a folder with two files, so the first update finds everything new. The upload
 * test talks to a real local FTP server, and its settings have to be filled in before F7 is
 * pressed.
 */
#include "app/plan_dialog.h"
#include "support/ftp_servers.h"
#include "window_fixture.h"

#include <QAction>
#include <QPushButton>
#include <filesystem>

namespace qvn::test {
namespace {

class RunCommandTest : public WindowTest {
  protected:
    void SetUp() override
    {
        dir.writeFile("site/index.htm", "<h1>home</h1>");
        dir.writeFile("site/docs/a.htm", "<p>a</p>");
        start({StartupRequest::Kind::Open, writeProject({})});
    }
};

TEST_F(RunCommandTest, F5MarksWhatIsNewAndShowsTheFileList)
{
    press(Qt::Key_F5);
    EXPECT_FALSE(window->showingLog());
    // The folder docs is an entry of its own, which makes 3 from two files. In each line the first
    // character tells folder or file and the second is the status.
    EXPECT_EQ(window->listCount(), 3);
    EXPECT_EQ(window->listLine(0), "dM docs");
    EXPECT_EQ(window->listLine(1), "-M docs\\a.htm");
    EXPECT_EQ(window->listLine(2), "-M index.htm");
    EXPECT_TRUE(window->inputEnabled());
}

TEST_F(RunCommandTest, UpdateEndsWithWhatItFoundOnTheStatusLine)
{
    const auto status = [this] { return window->statusLabel->text().toStdString(); };
    press(Qt::Key_F5);
    // Only the beginning is compared, because the time taken differs from run to run.
    EXPECT_TRUE(status().starts_with("3 new, 0 changed, 0 gone, 3 checked in ")) << status();

    // The first run's marks stay; only what changes since is counted.
    dir.writeFile("site/index.htm", "<h1>home, longer</h1>");
    std::filesystem::remove(dir.file("site/docs/a.htm"));
    dir.writeFile("site/b.htm", "<p>b</p>");
    press(Qt::Key_F5);
    // The file that is gone still counts as checked: docs, docs\a.htm, index.htm and b.htm make 4.
    EXPECT_TRUE(status().starts_with("1 new, 1 changed, 1 gone, 4 checked in ")) << status();

    // A run that cannot look keeps its own words.
    std::filesystem::rename(dir.file("site"), dir.file("moved"));
    // With the folder renamed there is nothing to compare against, and the message must not be
    // replaced by a count of zeros or by every entry reported gone.
    press(Qt::Key_F5);
    EXPECT_TRUE(status().ends_with("The local folder does not exist. Please enter an existing folder."))
        << status();
}

TEST_F(RunCommandTest, F7UpdatesThenUploadsAndLeavesTheLogShown)
{
    const std::string served = dir.makeFolder("served");
    const FtpLogin login{"qvn", RandomPassword()};
    const std::unique_ptr<FtpServer> server = FtpServer::StartPyftpdlib(served, login);
    ASSERT_TRUE(server);
    ProjectSettings& settings = window->workspace().settings;
    settings.server = server->address();
    settings.user = login.user;
    settings.password = login.password;
    settings.remoteFolder = "";

    // Queued before the key press, since F7 shows the plan in the middle of the run and goes on
    // only when it is answered.
    answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
    press(Qt::Key_F7);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_TRUE(window->showingLog());
    EXPECT_EQ(window->switchViewAction->text(), "&Log -> File list");
    EXPECT_TRUE(window->inputEnabled());
    EXPECT_EQ(TreeContents(served), TreeContents(dir.file("site")));
    press(Qt::Key_L, Qt::ControlModifier);
    // One status character per row: after the upload the folder and both files are no longer
    // marked.
    EXPECT_EQ(statusColumn(), "---");
}

} // namespace
} // namespace qvn::test
