/*
 * Takes in the bodies of libcurl transfers, dropping them or gathering them in a string, and cuts
 * a gathered listing into its lines.
 */
#include "publish/curl_listing.h"

#include <algorithm>

namespace qvn {

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* context)
{
    static_cast<std::string*>(context)->append(data, size * count);
    return size * count;
}

std::vector<std::string> ListingLines(const std::string& body)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < body.size()) {
        // A last line without a line feed ends at the body's size; at then lies past the end and
        // the loop stops.
        const auto end = std::min(body.find('\n', at), body.size());
        std::string line = body.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

} // namespace qvn
