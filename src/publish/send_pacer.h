#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qvn {

// Holds what every session of a run sends to one rate, however many connections share it: each
// read of a file asks it first how many bytes may go, and waits for their turn. libcurl's own
// limit is per handle, so it cannot divide a cap among connections that come and go.
class SendPacer {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sleep = std::function<void(std::chrono::steady_clock::duration)>;

    // bytesPerSecond > 0. The clock and the sleep are the steady clock's and the thread's own
    // unless a test gives others.
    explicit SendPacer(std::int64_t bytesPerSecond, Clock clock = {}, Sleep sleep = {});

    // How many of `wanted` bytes the caller may send now, at least one; returns once they may
    // go. A grant is at most a twentieth of a second's worth, so no caller waits long for the
    // others and a cancelled transfer notices soon.
    std::size_t allow(std::size_t wanted);

  private:
    const double bytesPerSecond_;
    const std::size_t largestGrant_;
    Clock clock_;
    Sleep sleep_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point nextFree_{}; // when the bytes granted so far have gone
};

} // namespace qvn
