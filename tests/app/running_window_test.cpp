// F7 while the window goes on: during the run the list scrolls and the log grows, and afterwards
// the list shows exactly the table the run left.
#include "app/plan_dialog.h"
#include "platform/file_ops.h"
#include "support/ftp_servers.h"
#include "window_fixture.h"

#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace qvn::test {
namespace {

// Holds a scripted server and a project of 150 pages whose upload stops at page 100 until the file
// "release" exists. The test has to create that file itself, or the run never gets past that page.
class RunningWindowTest : public WindowTest {
  protected:
    void SetUp() override
    {
        served = dir.makeFolder("served");
        for (int i = 0; i < 150; ++i)
            dir.writeFile(PageName(i, '/'), "<p>" + std::to_string(i) + "</p>");
        // The server holds page 100's STOR until the test lets it go: the run stands in the middle
        // of its sending for as long as the test looks at the window.
        ScriptedFaults faults;
        // Dropping the five characters of "site/" gives the path as the server sees it,
        // part0/page100.htm.
        faults.holdStoreOf = PageName(100, '/').substr(5);
        faults.holdUntil = dir.file("release");
        server = FtpServer::StartScripted(served, login, faults);
        ASSERT_TRUE(server);
        start({StartupRequest::Kind::Open, writeProject({}, "pages.qvn")});
        ProjectSettings& settings = window->workspace().settings;
        settings.server = server->address();
        settings.user = login.user;
        settings.password = login.password;
        settings.remoteFolder = "";
    }

    // Spreads the pages over five folders by i % 5, so page 7 is site/part2/page7.htm. The
    // separator is a parameter because the disk and the server use a slash while the log uses a
    // backslash.
    static std::string PageName(int i, char separator)
    {
        return std::string("site") + separator + "part" + std::to_string(i % 5) + separator + "page" +
               std::to_string(i) + ".htm";
    }

    std::string served;
    FtpLogin login{"qvn", RandomPassword()};
    // Owned by the fixture, so the server stays up for the whole test body.
    std::unique_ptr<FtpServer> server;
};

TEST_F(RunningWindowTest, TheListScrollsWhileTheRunWorksAndShowsTheTableAfterIt)
{
    // The log writes "put", three spaces and the path without the local folder. The closing space
    // ends the file name, so the match is exact.
    const std::string heldLine = "put   " + PageName(100, '\\').substr(5) + " ";
    bool looked = false;
    int scrolledTo = -1;
    QTimer looker;
    // An interval of 0 fires on each turn of the event loop, so the window is looked at from
    // inside the run, while press below has not yet returned.
    looker.setInterval(0);
    QObject::connect(&looker, &QTimer::timeout, [&] {
        // Does nothing until the newest log line is the held page. The check for an empty list
        // comes before the line is read, as the index would otherwise be -1.
        if (looked || !window->showingLog() || window->listCount() == 0 ||
            !window->listLine(window->listCount() - 1).starts_with(heldLine))
            return;
        // Set before anything else, because the timer goes on firing and the look must happen only
        // once.
        looked = true;
        QScrollBar* bar = window->listView->verticalScrollBar();
        EXPECT_TRUE(window->progressBar->isVisible());
        EXPECT_FALSE(window->inputEnabled()) << "no command starts in the middle of a run";
        const int current = window->listCurrentRow();
        EXPECT_EQ(current, window->listCount() - 1) << "the log follows the run";
        ASSERT_GT(bar->maximum(), 0) << "more lines than the list shows";
        // Home followed by PageDown leaves the list one page from the top, a place that is neither
        // the start nor the end, so a later jump to the newest line would show.
        QTest::keyClick(window->listView, Qt::Key_Home);
        EXPECT_EQ(bar->value(), 0);
        QTest::keyClick(window->listView, Qt::Key_PageDown);
        EXPECT_GT(bar->value(), 0);
        scrolledTo = bar->value();
        EXPECT_EQ(window->listCurrentRow(), current) << "keys scroll the list, they select nothing";
        // Lets the server finish page 100. It comes last because the run moves on from here and
        // the log grows again.
        dir.writeFile("release", "");
    });
    looker.start();
    answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
    press(Qt::Key_F7);
    looker.stop();

    // Without this the test could pass although the timer never met the held line and none of its
    // checks ran.
    ASSERT_TRUE(looked);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->listView->verticalScrollBar()->value(), scrolledTo)
        << "the lines that came later left the list where the user put it";
    const FileTable& table = window->workspace().table;
    // Folders are entries too, so 150 pages and 5 folders give 155.
    ASSERT_EQ(table.count(), 155) << "150 pages in 5 folders";
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(ReadWholeFile(served + "/" + PageName(i, '/').substr(5)),
                  "<p>" + std::to_string(i) + "</p>");
    press(Qt::Key_L, Qt::ControlModifier);
    ASSERT_FALSE(window->showingLog());
    ASSERT_EQ(window->listCount(), table.count());
    for (int row = 0; row < table.count(); ++row) {
        const FileEntry& entry = table.entries[static_cast<std::size_t>(row)];
        EXPECT_EQ(entry.status, FileStatus::Unchanged) << entry.fileName;
        // Each row is compared with the text made afresh from its entry, so a row left over from
        // before the run would be found.
        EXPECT_EQ(window->listLine(row), ListLine(entry));
    }
}

} // namespace
} // namespace qvn::test
