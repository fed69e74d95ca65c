#include "publish/send_pacer.h"

#include <algorithm>
#include <thread>

namespace qvn {
namespace {

using Duration = std::chrono::steady_clock::duration;

// A pause of a connection (between two files, a reply awaited) leaves this much unused time to
// catch up on, no more: the cap holds over any stretch longer than it.
constexpr auto kCatchUp = std::chrono::milliseconds(50);

} // namespace

SendPacer::SendPacer(std::int64_t bytesPerSecond, Clock clock, Sleep sleep)
    : bytesPerSecond_(static_cast<double>(std::max<std::int64_t>(bytesPerSecond, 1))),
      largestGrant_(static_cast<std::size_t>(std::max<std::int64_t>(bytesPerSecond / 20, 1))),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      sleep_(sleep ? std::move(sleep) : Sleep([](Duration pause) { std::this_thread::sleep_for(pause); }))
{
}

std::size_t SendPacer::allow(std::size_t wanted)
{
    const std::size_t granted = std::clamp<std::size_t>(wanted, 1, largestGrant_);
    std::chrono::steady_clock::time_point start;
    {
        const std::lock_guard lock(mutex_);
        const auto now = clock_();
        start = std::max(nextFree_, now - std::chrono::duration_cast<Duration>(kCatchUp));
        nextFree_ = start + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(
                                static_cast<double>(granted) / bytesPerSecond_));
    }
    // The bytes may go once those granted before them have had their time.
    if (const auto now = clock_(); start > now)
        sleep_(start - now);
    return granted;
}

} // namespace qvn
