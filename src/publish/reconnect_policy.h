#pragma once

#include "publish/remote_session.h"

#include <chrono>
#include <string>

namespace qvn {

// When a run that lost its connection connects again (the project's retries), and what it says.

// A connection that broke or timed out, or a 4xx reply with which the server ends the session
// (421, 425, 426): a new connection may well work. A refused login, a certificate or host key
// that is not trusted, a channel that cannot be protected and Escape never get another try.
bool WorthReconnecting(const SessionFailure& failure);
// The pause before reconnect number `attempt` (from 1): 1 s, 2 s, 4 s, ..., at most 64 s.
std::chrono::milliseconds ReconnectPause(int attempt);
// The log's line for it: "reconnect 2 of 3 after: <the failure's words>".
std::string ReconnectLine(int attempt, int retries, const SessionFailure& failure);

} // namespace qvn
