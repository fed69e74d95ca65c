#pragma once

#include <expected>
#include <string>

namespace qvn {

// What a step outside the network gives back: its value, or why it failed, in words a message
// can carry as they stand ("/home/u/.config: Permission denied").
template <typename T = void> using WithReason = std::expected<T, std::string>;

} // namespace qvn
