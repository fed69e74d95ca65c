#include "publish/size_and_time_text.h"

#include <ctime>

namespace qvn {

std::string BytesText(std::int64_t bytes)
{
    if (bytes < 0)
        return "no size";
    std::string digits = std::to_string(bytes);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits + (bytes == 1 ? " byte" : " bytes");
}

std::string UtcTimeText(std::int64_t seconds, bool withSeconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!gmtime_r(&time, &parts))
        return std::to_string(seconds);
    char text[32];
    std::strftime(text, sizeof text, withSeconds ? "%Y-%m-%d %H:%M:%S UTC" : "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

} // namespace qvn
