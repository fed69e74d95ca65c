#pragma once

#include <string_view>

namespace qvn {

// The wildcards of gitignore patterns, byte by byte as git matches them: "*" any run, "?" one byte,
// "[a-c]", "[!a-c]" and "[^a-c]" one byte of a set (with "[:alpha:]" and the other classes of
// ASCII), "\" makes the next byte literal. With inPath, "/" separates parts: "*", "?" and sets never
// match it, "**" between slashes (or at either end) matches any number of parts, and elsewhere "**"
// is one "*". A malformed set (no closing "]", an unknown class) matches nothing. With foldCase the
// text and pattern come lowered, so "[:upper:]" takes lower-case letters too.
bool WildMatch(std::string_view pattern, std::string_view text, bool inPath, bool foldCase = false);

} // namespace qvn
