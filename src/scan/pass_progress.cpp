/*
 * Limits status texts by the time since the last one shown.
 */
#include "scan/pass_progress.h"

namespace qvn {

PassProgress::PassProgress(Workspace& ws, Message message, std::size_t first, std::size_t last)
    : ws_(ws), message_(message), first_(first), last_(last), lastText_(std::to_string(last))
{
}

void PassProgress::show(std::size_t index)
{
    const auto now = std::chrono::steady_clock::now();
    // An item 30 ms after the last text is dropped and leaves shownAt_ alone, so dropped items
    // don't prolong the wait.
    if (index != first_ && index != last_ && now - shownAt_ < kInterval)
        return;
    shownAt_ = now;
    ws_.status.ShowStatus(ws_.language.LanguageTextArgs(message_, {std::to_string(index), lastText_}));
}

} // namespace qvn
