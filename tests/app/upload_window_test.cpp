// F6 in the window: the plan before the server changes, the summary and the error box after.
#include "app/log_lines.h"
#include "app/plan_dialog.h"
#include "platform/file_ops.h"
#include "publish/ftp_error_text.h"
#include "support/ftp_servers.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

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
        const QTreeWidgetItem* removals = plan.group(PlanDialog::Removals);
        ASSERT_EQ(removals->childCount(), 2);
        EXPECT_EQ(removals->child(0)->text(0), "index.htm");
        EXPECT_EQ(removals->child(1)->text(0), "img/") << "the I folder goes from the server too";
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

// An entry left out of the plan is not sent and keeps its mark; the tick that spares the
// question is the project's and is saved with it.
TEST_F(UploadWindowTest, LeftOutEntriesKeepTheirMarksAndTheTickIsTheProjects)
{
    answers->then<PlanDialog>([](PlanDialog& plan) {
        plan.rowOf("index.htm")->setCheckState(0, Qt::Unchecked);
        plan.ckOnlyForRemovals->setChecked(true);
        plan.btUpload->click();
    });
    press(Qt::Key_F6);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(ReadWholeFile(served + "/index.htm"), "old home") << "left out: not removed";
    EXPECT_EQ(ReadWholeFile(served + "/docs/b.htm"), "<p>b</p>");
    const FileTable& table = window->workspace().table;
    EXPECT_EQ(table.entries[5].status, FileStatus::Remove) << "index.htm keeps its mark";
    EXPECT_EQ(table.entries[2].status, FileStatus::Unchanged);
    EXPECT_TRUE(window->workspace().settings.planOnlyForRemovals);

    // Something is still removed (img, marked I, goes in every run), so the plan comes again; once
    // nothing is, it no longer does.
    answers->then<PlanDialog>([](PlanDialog& plan) {
        EXPECT_TRUE(plan.ckOnlyForRemovals->isChecked());
        plan.btUpload->click();
    });
    press(Qt::Key_F6);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_FALSE(FileExists(served + "/index.htm"));
    dir.writeFile("site/docs/b.htm", "<p>b, again</p>");
    window->workspace().table.entries[2].status = FileStatus::Modified;
    window->workspace().table.entries[3].status = FileStatus::Unchanged;
    press(Qt::Key_F6);
    EXPECT_TRUE(answers->allAnswered()) << "no plan when nothing is removed";
    EXPECT_EQ(ReadWholeFile(served + "/docs/b.htm"), "<p>b, again</p>");
}

// Twice, so that the log holds an earlier run's error too: the later run's own is shown.
TEST_F(UploadWindowTest, WrongPasswordEndsWithAdviceAndTheLogOneClickAway)
{
    window->workspace().settings.password = "wrong";
    int earlierRow = -1;
    for (int run = 0; run < 2; ++run) {
        answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
        answers->then<QMessageBox>([](QMessageBox& box) {
            EXPECT_TRUE(box.text().contains("Check both in Project > Settings.")) << box.text().toStdString();
            EXPECT_TRUE(box.text().contains("ERROR: 530")) << box.text().toStdString();
            box.findChild<QPushButton*>("btShowLog")->click();
        });
        press(Qt::Key_F6);
        EXPECT_TRUE(answers->allAnswered());
        EXPECT_TRUE(window->showingLog());
        const int row = window->listCurrentRow();
        ASSERT_GT(row, earlierRow);
        EXPECT_TRUE(window->listLine(row).starts_with("ERROR: 530")) << window->listLine(row);
        int runStart = window->listCount() - 1;
        while (runStart > 0 && !window->listLine(runStart).starts_with("upload start "))
            --runStart;
        EXPECT_GT(row, runStart) << "this run's error";
        EXPECT_TRUE(window->statusLabel->text().startsWith("0 sent, 0 removed, 1 failed"));
        earlierRow = row;
        press(Qt::Key_L, Qt::ControlModifier); // back to the file list
    }
    EXPECT_EQ(ReadWholeFile(served + "/index.htm"), "old home");
}

// The server dies in the middle of the only put: nothing was sent, whatever lines came before.
TEST_F(UploadWindowTest, TheSummaryCountsWhatHappenedToEachEntry)
{
    ScriptedFaults faults;
    faults.dropDuringStore = "docs/b.htm";
    dir.writeFile("site/docs/b.htm", std::string(4 << 20, 'b')); // long enough to be cut
    const auto dying = FtpServer::StartScripted(served, login, faults);
    ASSERT_TRUE(dying);
    window->workspace().settings.server = dying->address();
    answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
    answers->then<QMessageBox>([](QMessageBox& box) {
        EXPECT_TRUE(box.text().startsWith("The upload ended with 1 error. The first one:"))
            << box.text().toStdString();
        box.button(QMessageBox::Ok)->click();
    });
    press(Qt::Key_F6);
    EXPECT_TRUE(answers->allAnswered());
    const std::string status = window->statusLabel->text().toStdString();
    EXPECT_TRUE(status.starts_with("0 sent, 1 removed, 1 failed, 0.0 B in ")) << status;
    EXPECT_EQ(window->workspace().table.entries[2].status, FileStatus::Modified);
}

// A file changed on the server since its upload: the plan offers its copy for a look, which the
// run fetches beside the local file while the file itself waits for the user's decision.
TEST_F(UploadWindowTest, TheServersCopyIsFetchedForALookAndTheConflictStays)
{
    window->workspace().settings.safeMode = true;
    answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
    press(Qt::Key_F6);
    ASSERT_TRUE(answers->allAnswered());
    ASSERT_EQ(ReadWholeFile(served + "/docs/b.htm"), "<p>b</p>");
    // Mended within the second of its upload's time, which it keeps: the conflict is its size
    // alone, however the clock turns meanwhile.
    const auto uploaded = std::filesystem::last_write_time(served + "/docs/b.htm");
    dir.writeFile("served/docs/b.htm", "<p>b, mended on the server</p>");
    std::filesystem::last_write_time(served + "/docs/b.htm", uploaded);
    dir.writeFile("site/docs/b.htm", "<p>b, again</p>");
    window->workspace().table.entries[2].status = FileStatus::Modified;

    answers->then<PlanDialog>([](PlanDialog& plan) {
        ASSERT_EQ(plan.conflictChoices.size(), 1u);
        QComboBox* choice = plan.conflictChoices[0];
        ASSERT_EQ(choice->count(), 4);
        EXPECT_EQ(choice->itemText(3), "Get the server's copy as <name>.server for a look");
        choice->setCurrentIndex(3);
        plan.btUpload->click();
    });
    press(Qt::Key_F6);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(ReadWholeFile(dir.file("site/docs/b.htm.server")), "<p>b, mended on the server</p>");
    EXPECT_EQ(ReadWholeFile(dir.file("site/docs/b.htm")), "<p>b, again</p>");
    EXPECT_EQ(ReadWholeFile(served + "/docs/b.htm"), "<p>b, mended on the server</p>");
    EXPECT_EQ(window->workspace().table.entries[2].status, FileStatus::Modified) << "the mark stays";
    std::vector<std::string> lines;
    for (int row = 0; row < window->listCount(); ++row)
        if (const std::string line = window->listLine(row);
            line.starts_with("conflict ") || line.starts_with("get "))
            lines.push_back(line);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"conflict docs\\b.htm (changed on the server: 30 bytes, was 8 bytes)",
                                        "get   docs\\b.htm.server (the server's copy, 30.0 B)"}));
}

// Escape pressed while the run sends, as the user of a menu might: it asks first, No by default.
TEST_F(UploadWindowTest, EscapeAsksAndAStopIsToldAsAStopNotAFailure)
{
    // A site uploaded before, so no first upload offers a comparison with the server.
    dir.writeFile("site/index.htm", "<p>home</p>");
    std::vector<FileEntry> entries = {Entry("index.htm", FileStatus::Unchanged)};
    for (int i = 0; i < 6; ++i) {
        const std::string name = "page" + std::to_string(i) + ".htm";
        dir.writeFile("site/" + name, "<p>" + std::to_string(i) + "</p>");
        entries.push_back(Entry(name, FileStatus::Modified));
    }
    // The server holds the reply to page2.htm's STOR until the test lets it go: the run stands
    // in the middle of its sending while Escape is pressed and answered.
    ScriptedFaults faults;
    faults.holdStoreOf = "page2.htm";
    faults.holdUntil = dir.path() + "/release";
    const auto holding = FtpServer::StartScripted(served, login, faults);
    ASSERT_TRUE(holding);
    window.reset();
    start({StartupRequest::Kind::Open, writeProject(entries, "pages.qvn")});
    window->workspace().settings.server = holding->address();
    window->workspace().settings.user = login.user;
    window->workspace().settings.password = login.password;
    window->workspace().settings.remoteFolder = "";

    long stoppedAfter = 0;
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "Yes: stop" : "No: go on");
        // Escape at the held put line, while the run is in it.
        bool pressed = false;
        QTimer presser;
        presser.setInterval(0);
        QObject::connect(&presser, &QTimer::timeout, [&] {
            if (pressed || !window->showingLog() || window->listCount() == 0 ||
                !window->listLine(window->listCount() - 1).starts_with("put   page2.htm"))
                return;
            pressed = true;
            QTest::keyClick(window->listView, Qt::Key_Escape);
        });
        presser.start();
        answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
        answers->then<QMessageBox>([&, stop](QMessageBox& box) {
            EXPECT_EQ(box.text(),
                      "Stop the upload? What is sent stays sent; the rest keeps its mark for the next "
                      "upload.");
            EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
            box.button(stop ? QMessageBox::Yes : QMessageBox::No)->click();
            if (!stop) // a run stopped here must not get its reply first
                dir.writeFile("release", "");
        });
        press(Qt::Key_F6);
        presser.stop();
        if (stop) {
            // The held STOR of the stopped run lets go now, before the next run holds it again.
            dir.writeFile("release", "");
            for (int wait = 0; wait < 1000 && FileExists(faults.holdUntil); ++wait)
                QTest::qWait(10);
        }
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(answers->allAnswered()) << "no failure box after a stop";
        const FileTable& table = window->workspace().table;
        const auto sent =
            std::count_if(table.entries.begin(), table.entries.begin() + table.count(),
                          [](const FileEntry& entry) { return entry.status == FileStatus::Unchanged; }) -
            1;
        std::vector<std::string> log = ReadShownLogLines(window->workspace().settings.logPath);
        const auto runStart = std::find_if(log.rbegin(), log.rend(), [](const std::string& line) {
            return line.starts_with("upload start ");
        });
        log.erase(log.begin(), runStart.base() - 1); // this run's lines
        // Only the step the stop cut short may have its line, as the log always had it.
        const std::string cutShort = "ERROR: " + SessionFailureText(SessionFailure(SessionError::Cancelled));
        EXPECT_TRUE(std::none_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.starts_with("ERROR: ") && line != cutShort;
        })) << testing::PrintToString(log);
        const std::string status = window->statusLabel->text().toStdString();
        if (stop) {
            EXPECT_EQ(sent, 2) << "page0 and page1, before the held one";
            EXPECT_EQ(status,
                      "Stopped: " + std::to_string(sent) + " of 6 files sent; the rest is still marked M.");
            EXPECT_NE(std::find(log.begin(), log.end(), "put   page0.htm (109.0 B)"), log.end())
                << "the log keeps its lines";
            stoppedAfter = sent;
        } else {
            EXPECT_EQ(sent, 6);
            EXPECT_TRUE(status.starts_with(std::to_string(6 - stoppedAfter) + " sent, 0 removed, 0 failed"))
                << status;
        }
    }
}

} // namespace
} // namespace qvn::test
