#pragma once

#include <string>
#include <vector>

namespace qvn {

// A growable list: storage plus a separate last index (-1 when empty). The storage grows in steps
// of 32 entries and is trimmed once the list is complete.
struct StringList {
    std::vector<std::string> entries;
    int lastIndex = -1;
};

void StringListInit(StringList& list);
void StringListAdd(StringList& list, const std::string& text);
void StringListTrim(StringList& list);

// Every non-overlapping occurrence of search (not empty) replaced; replacement text is not searched.
std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);

} // namespace qvn
