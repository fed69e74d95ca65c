/*
 * Picks an FTP server's answer out of its reply text. ReplyCode and ReplyWords both narrow the
 * reply to its last line with LastReplyLine, while IsFinalReplyLine judges a single line as it is
 * given.
 */
#include "publish/ftp_reply.h"

#include <algorithm>
#include <cctype>

namespace qvn {

std::string LastReplyLine(std::string_view reply)
{
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.remove_suffix(1);
    const auto lastBreak = reply.rfind('\n');
    return std::string(lastBreak == std::string_view::npos ? reply : reply.substr(lastBreak + 1));
}

int ReplyCode(std::string_view reply)
{
    const std::string last = LastReplyLine(reply);
    // Too short or not three digits gives 0. The lambda takes unsigned char because std::isdigit
    // is undefined for negative values.
    if (last.size() < 3 ||
        !std::all_of(last.begin(), last.begin() + 3, [](unsigned char c) { return std::isdigit(c) != 0; }))
        return 0;
    return (last[0] - '0') * 100 + (last[1] - '0') * 10 + (last[2] - '0');
}

bool IsFinalReplyLine(std::string_view line)
{
    return line.size() >= 4 &&
           std::all_of(line.begin(), line.begin() + 3,
                       [](unsigned char c) { return std::isdigit(c) != 0; }) &&
           line[3] == ' ';
}

std::vector<std::string> ReplyWords(std::string_view reply)
{
    const std::string last = LastReplyLine(reply);
    std::vector<std::string> words;
    // Words start behind the code and its separator. In "213  1024" the second blank yields an
    // empty piece, which is skipped, leaving "1024".
    std::size_t at = last.size() > 3 ? 4 : last.size();
    while (at < last.size()) {
        const auto end = std::min(last.find(' ', at), last.size());
        if (end > at)
            words.push_back(last.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

} // namespace qvn
