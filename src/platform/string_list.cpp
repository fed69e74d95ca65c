#include "platform/string_list.h"

namespace qvn {

namespace {

constexpr int kGrowStep = 32;

} // namespace

void StringListInit(StringList& list)
{
    list.entries.assign(kGrowStep, std::string());
    list.lastIndex = -1;
}

void StringListAdd(StringList& list, const std::string& text)
{
    if (list.lastIndex >= static_cast<int>(list.entries.size()) - 1)
        list.entries.resize(static_cast<std::size_t>(list.lastIndex + 1 + kGrowStep));
    ++list.lastIndex;
    list.entries[static_cast<std::size_t>(list.lastIndex)] = text;
}

void StringListTrim(StringList& list)
{
    list.entries.resize(list.lastIndex < 0 ? 1 : static_cast<std::size_t>(list.lastIndex + 1));
    list.entries.shrink_to_fit();
}

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement)
{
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
