/*
 * Helpers that cut a list's storage to its used entries and replace text in one pass from left to
 * right.
 */
#include "platform/string_list.h"

namespace qvn {

void StringListTrim(StringList& list)
{
    // An empty list keeps one entry; a lastIndex of 4 keeps five.
    list.entries.resize(list.lastIndex < 0 ? 1 : static_cast<std::size_t>(list.lastIndex + 1));
    list.entries.shrink_to_fit();
}

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement)
{
    // An empty search is found at every position without advancing, so the loop below would not
    // end.
    if (search.empty())
        return text;
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    for (std::size_t found; (found = text.find(search, position)) != std::string::npos;
         position = found + search.size()) {
        result.append(text, position, found - position);
        result += replacement;
    }
    result.append(text, position);
    return result;
}

} // namespace qvn
