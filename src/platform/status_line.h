#pragma once

#include "platform/screen.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace qvn {

// The status line and the progress text of long runs. Updating the label is cheap; letting window
// messages through is throttled to once every two seconds on a steady clock.
class StatusLine {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit StatusLine(Screen& screen, Clock clock = std::chrono::steady_clock::now);

    // ShowStatus
    void ShowStatus(const std::string& text);
    // ShowProgress: percent of (index + 1) in (lastIndex + 1), rounded half to even; the status
    // line changes only when the rounded percent changes. Nothing for one item or none.
    void ShowProgress(int& previousPercent, int& currentPercent, int index, int lastIndex,
                      const std::string& prefix);

  private:
    Screen& screen_;
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> lastMessageTime_;
};

} // namespace qvn
