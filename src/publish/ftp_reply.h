#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvn {

// Reading an FTP server's reply ("250-First\r\n250 Last\r\n"): what counts is its last line.

// The last line, without the line ends behind it.
std::string LastReplyLine(std::string_view reply);
// The three digits that open the last line; 0 for anything else.
int ReplyCode(std::string_view reply);
// Whether a line ends a reply: three digits and a blank ("250 "), not "250-".
bool IsFinalReplyLine(std::string_view line);
// The words of the last line after its code.
std::vector<std::string> ReplyWords(std::string_view reply);

} // namespace qvn
