#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qvn {

// What one Update found, counted from the lines it wrote to the log.
struct UpdateSummary {
    std::int32_t added = 0;    // "add " lines: new in the local folder
    std::int32_t modified = 0; // "mod " lines: changed since they were last seen
    std::int32_t gone = 0;     // "del " lines: no longer in the local folder
    std::int32_t checked = 0;  // entries in the list after the run
    std::chrono::milliseconds elapsed{0};
};

// runLogLines: the lines the log got during the run.
UpdateSummary SummariseUpdate(const std::vector<std::string>& runLogLines, std::int32_t entriesAfter,
                              std::chrono::milliseconds elapsed);

} // namespace qvn
