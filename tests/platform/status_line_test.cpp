/*
 * Drives the status line against a fake screen that records texts and message pumps, with progress
 * state carried from call to call and a clock moved by hand.
 */
#include "platform/status_line.h"
#include "support/fake_screen.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

using namespace std::chrono_literals;

struct ManualClock {
    std::chrono::steady_clock::time_point now{};
    StatusLine::Clock function()
    {
        // The lambda holds this, so the clock must outlive the status line and stay where it is;
        // declared first, it is destroyed last.
        return [this] { return now; };
    }
};

TEST(StatusLineTest, ProgressOverEightItemsRoundsHalvesToEven)
{
    test::FakeScreen screen;
    StatusLine status(screen);
    int previous = 0, current = 0;
    // Index i counts as i + 1 of 8 items: 12.5 gives 12, but 37.5 gives 38.
    for (int i = 0; i <= 7; ++i)
        status.ShowProgress(previous, current, i, 7, "put ");
    EXPECT_EQ(screen.statusTexts, (std::vector<std::string>{"put 12%", "put 25%", "put 38%", "put 50%",
                                                            "put 62%", "put 75%", "put 88%", "put 100%"}));
}

TEST(StatusLineTest, ProgressChangesTheLineOnlyWhenThePercentChanges)
{
    test::FakeScreen screen;
    StatusLine status(screen);
    int previous = 0, current = 0;
    // Of 1000 items, the first five come to 0.1 to 0.5 percent and round to 0, the starting value;
    // 0.6 gives the one text.
    for (int i = 0; i <= 5; ++i)
        status.ShowProgress(previous, current, i, 999, "");
    EXPECT_EQ(screen.statusTexts, (std::vector<std::string>{"1%"}));
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(current, 1);
}

TEST(StatusLineTest, ProgressShowsNothingForOneItemOrNone)
{
    test::FakeScreen screen;
    StatusLine status(screen);
    int previous = 3, current = 7;
    status.ShowProgress(previous, current, 0, 0, "x");
    status.ShowProgress(previous, current, 0, -1, "x");
    EXPECT_TRUE(screen.statusTexts.empty());
    // previous takes over 7 from current even though nothing is shown.
    EXPECT_EQ(previous, 7);
}

TEST(StatusLineTest, MessagesFlowAtMostEveryTwoSeconds)
{
    test::FakeScreen screen;
    ManualClock clock;
    StatusLine status(screen, clock.function());

    status.ShowStatus("a"); // the first call always lets messages through
    clock.now += 1s;
    status.ShowStatus("b");
    clock.now += 1s; // exactly two seconds: not yet
    status.ShowStatus("c");
    clock.now += 1ms;
    status.ShowStatus("d");

    EXPECT_EQ(screen.statusTexts, (std::vector<std::string>{"a", "b", "c", "d"}));
    // Only a and d pump: b and c come 1 s and 2 s after a, d 2.001 s.
    EXPECT_EQ(screen.messagePumps, 2);
}

} // namespace
} // namespace qvn
