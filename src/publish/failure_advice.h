#pragma once

#include "publish/remote_session.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qvn {

// The failure an "ERROR: " line of the log tells of, read back from its " [wininet N]" number
// and, for a server reply, the reply line; nothing for any other line.
std::optional<SessionFailure> FailureOfLogLine(const std::string& logLine);

// The message that says, in a site owner's words, what the failure means and what to do next.
std::int32_t AdviceMessage(const SessionFailure& failure);

} // namespace qvn
