#include "support/ftp_servers.h"
#include "window_fixture.h"

#include <QAction>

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
    EXPECT_EQ(window->listCount(), 3);
    EXPECT_EQ(window->listLine(0), "dM docs");
    EXPECT_EQ(window->listLine(1), "-M docs\\a.htm");
    EXPECT_EQ(window->listLine(2), "-M index.htm");
    EXPECT_TRUE(window->inputEnabled());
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

    press(Qt::Key_F7);
    EXPECT_TRUE(window->showingLog());
    EXPECT_EQ(window->switchViewAction->text(), "&Log -> File list");
    EXPECT_TRUE(window->inputEnabled());
    EXPECT_EQ(TreeContents(served), TreeContents(dir.file("site")));
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(statusColumn(), "---");
}

} // namespace
} // namespace qvn::test
