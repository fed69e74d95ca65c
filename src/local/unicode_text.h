#pragma once

#include <string>
#include <string_view>

// Letters of file names, which are UTF-8 text.
namespace qvn {

// The lower-case form of a name, letter by letter as Unicode maps them (so "Ä" becomes "ä"). Text
// that is not valid UTF-8 only has its ASCII letters lowered.
std::string LowerCase(std::string_view text);

// The characters of valid UTF-8 text; any other text gives one character per byte.
std::u32string CodePoints(std::string_view text);

} // namespace qvn
