// Update on a thread of its own, its reports relayed to a view that takes them in batches: the
// view ends as a view of a run on its own thread would, and the project comes back whole.
#include "project/activity_log.h"
#include "project/run_relay.h"
#include "scan/update_command.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace qvn {
namespace {

// Only text closed by a CRLF counts as a line: "a\r\nb" gives just "a", so a tail that has not got
// its line end yet is left out.
std::vector<std::string> LogFileLines(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string text = test::ReadWholeFile(path);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class RelayedRunTest : public ::testing::Test {
  protected:
    RelayedRunTest()
    {
        site = dir.makeFolder("site");
        // The files are spread by i % 7 over part0 to part6, so a full Update makes 300 file
        // entries and 7 folder entries, enough reports to keep the relay busy.
        for (int i = 0; i < 300; ++i)
            dir.writeFile("site/part" + std::to_string(i % 7) + "/page" + std::to_string(i) + ".htm",
                          "<p>" + std::to_string(i) + "</p>");
        owner.ws.settings.localFolder = site;
        owner.ws.settings.logPath = dir.file("site.log");
        ClearTable(owner.ws.table);
    }

    // Runs work with the project on a thread of its own, delivering as a window would meanwhile.
    void runAway(const std::function<void(Workspace&)>& work)
    {
        // The relay's log reader needs the run's workspace, yet that workspace is built from the
        // relay. So the pointer is captured by reference and filled in before the worker starts.
        const Workspace* running = nullptr;
        RunRelay relay([this] { ++wakes; }, [&running] { return LogFileLines(running->settings.logPath); });
        LanguageCatalogue texts(owner.language, relay);
        Workspace away(relay, relay, texts);
        running = &away;
        // Handed over before the thread exists and taken back after the join, so the two threads
        // do not hold the project at the same time.
        HandOverProject(owner.ws, away);
        relay.stopsInto(away.cancelRequested);
        // A stop asked for here is already pending when work begins, which spares the test a race
        // between the two threads.
        if (stopAtOnce)
            relay.requestStop();
        std::thread worker([&] {
            work(away);
            // Has to come last: it is what ends the owner's loop below, which would otherwise go
            // on for ever.
            relay.runEnded();
        });
        // The project is the run's now: here there is an empty one.
        ownerCountDuringRun = owner.ws.table.count();
        const auto showLog = [this](std::vector<std::string> lines) {
            shownLogs.push_back(std::move(lines));
        };
        while (!relay.ended()) {
            relay.deliver(owner.screen, owner.screen, showLog);
            ++batches;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // After the join the worker can post nothing more, so one further delivery picks up
        // whatever arrived between the loop's last delivery and the end of the run.
        worker.join();
        relay.deliver(owner.screen, owner.screen, showLog);
        HandOverProject(away, owner.ws);
    }

    test::TempDir dir;
    std::string site;
    test::TestWorkspace owner;
    // Counted in the relay's callback, which may run on the worker's thread while the test's
    // thread goes on, hence atomic.
    std::atomic<int> wakes = 0;
    int batches = 0;
    // Starts at -1 so that a count never taken cannot pass for the empty table the test expects.
    int ownerCountDuringRun = -1;
    bool stopAtOnce = false;
    std::vector<std::vector<std::string>> shownLogs;
};

TEST_F(RelayedRunTest, TheViewEndsWithTheTableAndTheLogTheRunLeft)
{
    runAway([](Workspace& project) { RunUpdateCommand(project); });

    EXPECT_EQ(ownerCountDuringRun, 0);
    const FileTable& table = owner.ws.table;
    ASSERT_EQ(table.count(), 307) << "300 files in 7 folders";
    ASSERT_EQ(owner.screen.entries.size(), 307u);
    for (std::int32_t i = 0; i < table.count(); ++i)
        EXPECT_EQ(ListLine(owner.screen.entries[static_cast<std::size_t>(i)]),
                  ListLine(table.entries[static_cast<std::size_t>(i)]));
    // Every line once, in the order written.
    EXPECT_EQ(owner.screen.logLines, LogFileLines(owner.ws.settings.logPath));
    EXPECT_TRUE(owner.ws.logStarted) << "the run's state came back with the project";
    EXPECT_FALSE(owner.screen.statusTexts.empty());
    EXPECT_GE(wakes.load(), 1) << "the end wakes the owner";
}

TEST_F(RelayedRunTest, TheLogShownMidRunHoldsTheLinesBeforeAndTheRestFollowOnce)
{
    runAway([](Workspace& project) {
        RunUpdateCommand(project);
        project.events.viewWanted(ProjectView::Log);
        WriteLog(project, "after the view");
    });

    ASSERT_EQ(shownLogs.size(), 1u);
    std::vector<std::string> seen = shownLogs[0];
    EXPECT_EQ(seen.back().substr(0, 12), "update ende ");
    EXPECT_EQ(owner.screen.logLines.back(), "after the view");
    // The log as shown plus the one line that came later must equal the file; a line lost or
    // delivered twice at the seam would break the match.
    seen.push_back(owner.screen.logLines.back());
    EXPECT_EQ(seen, LogFileLines(owner.ws.settings.logPath));
}

TEST_F(RelayedRunTest, QuestionsWaitForTheOwnersAnswerAndAStopComesWithTheNextMessages)
{
    owner.screen.yesNoAnswer = true;
    stopAtOnce = true;
    bool answer = false;
    bool cancelledBefore = true;
    bool cancelledAfter = false;
    runAway([&](Workspace& project) {
        // Starts from a clear flag: the pending stop must leave it clear through the question and
        // the message, and set it only in processMessages.
        project.cancelRequested = false;
        answer = project.screen.askYesNo("Quorvane", "Trust it?");
        project.screen.showMessage("Quorvane", "Told.", MessageIcon::Information);
        cancelledBefore = project.cancelRequested;
        project.screen.processMessages();
        cancelledAfter = project.cancelRequested;
    });

    EXPECT_TRUE(answer);
    ASSERT_EQ(owner.screen.messages.size(), 2u);
    EXPECT_EQ(owner.screen.messages[0].text, "Trust it?");
    EXPECT_EQ(owner.screen.messages[1].text, "Told.");
    EXPECT_FALSE(cancelledBefore);
    EXPECT_TRUE(cancelledAfter);
}

} // namespace
} // namespace qvn
