/*
 * Passes status texts to the screen at once but lets it process messages only at intervals, and
 * turns loop positions into percent texts that take the same path.
 */
#include "platform/status_line.h"

#include <cmath>

namespace qvn {

StatusLine::StatusLine(Screen& screen, Clock clock) : screen_(screen), clock_(std::move(clock)) {}

void StatusLine::ShowStatus(const std::string& text)
{
    screen_.setStatusText(text);
    const auto now = clock_();
    // The first call has no earlier time and so lets messages through.
    if (!lastMessageTime_ || now - *lastMessageTime_ > std::chrono::seconds(2)) {
        screen_.processMessages();
        lastMessageTime_ = now;
    }
}

void StatusLine::ShowProgress(int& previousPercent, int& currentPercent, int index, int lastIndex,
                              const std::string& prefix)
{
    previousPercent = currentPercent;
    if (lastIndex <= 0)
        return;
    const double exact = (static_cast<double>(index) + 1.0) * 100.0 / (static_cast<double>(lastIndex) + 1.0);
    // With lastIndex 7, index 0 gives 12.5 and shows 12%, while index 2 gives 37.5 and shows 38%.
    currentPercent = static_cast<int>(std::nearbyint(exact)); // default rounding mode: half to even
    if (currentPercent != previousPercent)
        ShowStatus(prefix + std::to_string(currentPercent) + "%");
}

} // namespace qvn
