#pragma once

#include <cstdint>
#include <string>

namespace qvn {

// "1,234 bytes", "1 byte"; "no size" for a size the server did not give (negative).
std::string BytesText(std::int64_t bytes);

// A server's time as the lines show it: "2026-12-20 10:00 UTC", with seconds "...10:00:05 UTC".
// A time no calendar holds stays its number of seconds.
std::string UtcTimeText(std::int64_t seconds, bool withSeconds);

} // namespace qvn
