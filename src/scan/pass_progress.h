#pragma once

#include "lang/message_numbers.h"
#include "project/workspace.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace qvn {

// The "(n/last)" texts of a pass over many found folders or files. Making and showing one costs
// more than the pass spends on an item, and the status line is drawn only now and then: the first
// and the last item are shown, those in between at most every kInterval.
class PassProgress {
  public:
    static constexpr auto kInterval = std::chrono::milliseconds(50);

    PassProgress(Workspace& ws, Message message, std::size_t first, std::size_t last);
    void show(std::size_t index);

  private:
    Workspace& ws_;
    Message message_;
    std::size_t first_;
    std::size_t last_;
    std::string lastText_;
    std::chrono::steady_clock::time_point shownAt_;
};

} // namespace qvn
