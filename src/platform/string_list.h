#pragma once

#include <string>
#include <vector>

namespace qvn {

// A growable list: storage plus a separate last index (-1 when empty), trimmed to the entries in
// use once it is complete.
struct StringList {
    std::vector<std::string> entries;
    int lastIndex = -1;
};

void StringListTrim(StringList& list);

// Every non-overlapping occurrence of search (not empty) replaced; replacement text is not searched.
std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement);

} // namespace qvn
