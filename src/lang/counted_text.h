#pragma once

#include <string>

namespace qvn {

// A text with its counts already in place, where "{N|one|many}" becomes "one" when the number N
// is 1 and "many" otherwise: the language file's way to say "1 file" and "2 files" alike. The
// number is written as a message argument ("{%0|file|files}"), so it may carry separators.
std::string CountedText(std::string text);

} // namespace qvn
