#pragma once

#include "publish/remote_session.h"

#include <cstdint>

namespace qvn {

// The message that says, in a site owner's words, what the failure means and what to do next.
std::int32_t AdviceMessage(const SessionFailure& failure);

} // namespace qvn
