/*
 * Counts what an Update did from its log lines: the first four characters, space included, pick
 * the counter, and a line that starts with anything else leaves the counts alone.
 */
#include "scan/update_summary.h"

namespace qvn {

UpdateSummary SummariseUpdate(const std::vector<std::string>& runLogLines, std::int32_t entriesAfter,
                              std::chrono::milliseconds elapsed)
{
    UpdateSummary summary;
    for (const std::string& line : runLogLines) {
        if (line.starts_with("add "))
            ++summary.added;
        else if (line.starts_with("mod "))
            ++summary.modified;
        else if (line.starts_with("del "))
            ++summary.gone;
    }
    summary.checked = entriesAfter;
    summary.elapsed = elapsed;
    return summary;
}

} // namespace qvn
