// The run's cap on sending, on a clock of the test's own: however many connections ask and however
// they pause, what they are granted over a stretch keeps to the rate.
#include "publish/send_pacer.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace qvn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that moves only when a caller sleeps, as if the bytes took their time on the line.
struct TestClock {
    Clock::time_point now{};
    SendPacer pacer(std::int64_t bytesPerSecond)
    {
        return SendPacer(
            bytesPerSecond, [this] { return now; }, [this](Clock::duration pause) { now += pause; });
    }
};

TEST(SendPacer, ConnectionsTogetherKeepToTheRateOverAStretch)
{
    constexpr std::int64_t rate = 300 * 1024;
    for (const int connections : {1, 4, 8}) {
        SCOPED_TRACE(connections);
        TestClock clock;
        SendPacer pacer = clock.pacer(rate);
        std::int64_t granted = 0;
        // libcurl asks for its whole buffer each time; the connections take turns.
        for (int turn = 0; clock.now < Clock::time_point{} + 30s; ++turn)
            granted += static_cast<std::int64_t>(pacer.allow(turn % connections == 0 ? 65536 : 16384));
        EXPECT_GE(granted, rate * 30 - rate / 20);
        EXPECT_LE(granted, rate * 30 + rate / 10);
    }
}

TEST(SendPacer, APauseIsNoCreditBeyondAMoment)
{
    constexpr std::int64_t rate = 100 * 1024;
    TestClock clock;
    SendPacer pacer = clock.pacer(rate);
    pacer.allow(65536);
    clock.now += 10s; // a connection waited on the server for a while
    const Clock::time_point resumed = clock.now;
    std::int64_t granted = 0;
    while (clock.now < resumed + 1s)
        granted += static_cast<std::int64_t>(pacer.allow(65536));
    EXPECT_LE(granted, rate + rate / 20 + rate / 20) << "a second's worth, a moment's catch-up and one grant";
    EXPECT_GE(granted, rate);
}

TEST(SendPacer, GrantsAreSmallEnoughToNoticeACancelSoonAndNeverNothing)
{
    TestClock clock;
    SendPacer slow = clock.pacer(1024);
    EXPECT_EQ(slow.allow(65536), 1024u / 20);
    EXPECT_EQ(slow.allow(0), 1u);
    SendPacer tiny = clock.pacer(5);
    EXPECT_EQ(tiny.allow(65536), 1u);
}

// Threads share one pacer; every byte asked for is granted in the end, the clock being the real one.
TEST(SendPacer, ThreadsShareOnePacer)
{
    SendPacer pacer(64 << 20);
    std::vector<std::int64_t> granted(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < granted.size(); ++t)
        threads.emplace_back([&, t] {
            while (granted[t] < (256 << 10))
                granted[t] += static_cast<std::int64_t>(
                    pacer.allow(static_cast<std::size_t>((256 << 10) - granted[t])));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::int64_t bytes : granted)
        EXPECT_EQ(bytes, 256 << 10);
}

} // namespace
} // namespace qvn
