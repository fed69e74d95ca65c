// Files > Watch the folder against pyftpdlib on 127.0.0.1: a first Update and upload, then each
// burst of changes is one more, a run of another program is waited for, and unchecking ends it.
#include "app/plan_dialog.h"
#include "platform/file_ops.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "support/ftp_servers.h"
#include "window_fixture.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

namespace qvn::test {
namespace {

using namespace std::chrono_literals;

class WatchWindowTest : public WindowTest {
  protected:
    void SetUp() override { startWith(FtpServer::StartPyftpdlib(makeSite(), login)); }

    std::string makeSite()
    {
        served = dir.makeFolder("served");
        dir.writeFile("site/index.htm", "<h1>Bakery</h1>");
        dir.writeFile("site/menu/bread.htm", "<p>Rye</p>");
        return served;
    }

    void startWith(std::unique_ptr<FtpServer> started)
    {
        server = std::move(started);
        ASSERT_TRUE(server);
        start({StartupRequest::Kind::Open, writeProject({})});
        ProjectSettings& settings = window->workspace().settings;
        settings.server = server->address();
        settings.user = login.user;
        settings.password = login.password;
        settings.remoteFolder = "";
        settings.quietMilliseconds = static_cast<int>(kQuiet.count());
    }

    std::size_t uploads() const
    {
        const std::string log = ReadWholeFile(window->workspace().settings.logPath);
        std::size_t count = 0;
        for (std::size_t at = log.find("upload start "); at != std::string::npos;
             at = log.find("upload start ", at + 1))
            ++count;
        return count;
    }
    bool serverIsTheFolder() const { return TreeContents(served) == TreeContents(dir.file("site")); }
    std::string status() const { return window->statusLabel->text().toStdString(); }

    // The first run asks with its plan, as F7 does.
    void startWatching()
    {
        answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
        window->watchAction->trigger();
        ASSERT_TRUE(answers->allAnswered());
        ASSERT_TRUE(window->watchAction->isChecked()) << status();
        EXPECT_TRUE(status().starts_with("Watching " + dir.file("site") + " (2 folders)")) << status();
        ASSERT_EQ(uploads(), 1u);
        EXPECT_TRUE(serverIsTheFolder());
    }

    // Longer than the quiet time after a run: a burst taken as two would have its second run by
    // now. A slow machine can only hide such a fault here, never fail a sound run.
    void waitOutTheQuietTime() { QTest::qWait(static_cast<int>(4 * kQuiet.count())); }

    static constexpr std::chrono::milliseconds kQuiet{300};
    std::string served;
    FtpLogin login{"qvn", RandomPassword()};
    std::unique_ptr<FtpServer> server;
};

TEST_F(WatchWindowTest, ASaveThroughARenameIsOneUploadAndUncheckingEndsTheWatch)
{
    startWatching();
    // An editor's save: the new text under a temporary name, then renamed over the page.
    dir.writeFile("site/.index.htm.swp", "<h1>Bakery, now with bread</h1>");
    std::filesystem::rename(dir.file("site/.index.htm.swp"), dir.file("site/index.htm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads() == 2 && serverIsTheFolder(); }, 30000)) << status();
    waitOutTheQuietTime();
    EXPECT_EQ(uploads(), 2u);
    EXPECT_TRUE(status().starts_with("Watching: 1 sent, 0 removed, 0 failed")) << status();
    EXPECT_FALSE(HasUnsavedChanges(window->workspace())) << "each run saves the project";

    window->watchAction->trigger();
    EXPECT_FALSE(window->watchAction->isChecked());
    EXPECT_EQ(status(), "The watch has ended.");
    EXPECT_TRUE(ProjectLock(window->workspace().settings.projectPath).held()) << "the lock is free";
    dir.writeFile("site/menu/cake.htm", "<p>Cheesecake</p>");
    waitOutTheQuietTime();
    EXPECT_EQ(uploads(), 2u) << "no watch follows the folder any more";
    EXPECT_FALSE(FileExists(served + "/menu/cake.htm"));
}

TEST_F(WatchWindowTest, ARunOfAnotherProgramIsWaitedForAndItsChangesFollow)
{
    startWatching();
    {
        const ProjectLock cronRun(window->workspace().settings.projectPath);
        ASSERT_TRUE(cronRun.held());
        dir.writeFile("site/menu/cake.htm", "<p>Cheesecake</p>");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return status().starts_with("Watching: another Quorvane"); }, 30000))
            << status();
        EXPECT_EQ(uploads(), 1u);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads() == 2 && serverIsTheFolder(); }, 30000)) << status();
    EXPECT_TRUE(window->watchAction->isChecked());
}

// Where an unattended run would refuse (the whole site gone), the watch asks with the plan; a
// cancelled plan leaves the server as it was and the watch on.
TEST_F(WatchWindowTest, AFolderThatLostEveryFileAsksBeforeTheSiteIsEmptied)
{
    startWatching();
    bool asked = false;
    answers->then<PlanDialog>([&](PlanDialog& plan) {
        asked = true;
        plan.btCancel->click();
    });
    std::filesystem::remove_all(dir.file("site/menu"));
    std::filesystem::remove(dir.file("site/index.htm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 30000)) << status();
    EXPECT_EQ(uploads(), 1u);
    EXPECT_TRUE(FileExists(served + "/index.htm"));
    EXPECT_TRUE(window->watchAction->isChecked());
}

// Safe mode's check holds for a watched run as for any: a page changed on the server stays there,
// and the status line says so instead of a plan that stops every run.
TEST_F(WatchWindowTest, APageChangedOnTheServerIsLeftThereAndTheStatusLineSaysSo)
{
    window->workspace().settings.safeMode = true;
    startWatching();
    dir.writeFile("served/index.htm", "<h1>Bakery, as the owner's nephew edited it</h1>");
    dir.writeFile("site/index.htm", "<h1>Bakery, now with bread</h1>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads() == 2 && status().starts_with("Watching: "); }, 30000))
        << status();
    EXPECT_NE(status().find("1 file was changed on the server since the last upload and left there"),
              std::string::npos)
        << status();
    EXPECT_EQ(ReadWholeFile(served + "/index.htm"), "<h1>Bakery, as the owner's nephew edited it</h1>");
}

// The server holds the STOR of late.htm until the test lets it go.
class WatchWhileSendingTest : public WatchWindowTest {
  protected:
    void SetUp() override
    {
        ScriptedFaults faults;
        faults.holdStoreOf = "late.htm";
        faults.holdUntil = dir.file("release");
        startWith(FtpServer::StartScripted(makeSite(), login, faults));
    }
};

// A change made while a run sends is no change that run has taken in: it gets a run of its own.
TEST_F(WatchWhileSendingTest, ASaveWhileARunSendsGetsARunOfItsOwn)
{
    startWatching();
    bool changedMeanwhile = false;
    QTimer looker;
    looker.setInterval(0);
    QObject::connect(&looker, &QTimer::timeout, [&] {
        if (changedMeanwhile || !window->showingLog() || window->listCount() == 0 ||
            !window->listLine(window->listCount() - 1).starts_with("put   late.htm "))
            return;
        changedMeanwhile = true;
        dir.writeFile("site/menu/cake.htm", "<p>Cheesecake</p>");
        dir.writeFile("release", "");
    });
    looker.start();
    dir.writeFile("site/late.htm", "<p>late</p>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads() == 3 && serverIsTheFolder(); }, 30000)) << status();
    EXPECT_TRUE(changedMeanwhile);
}

} // namespace
} // namespace qvn::test
