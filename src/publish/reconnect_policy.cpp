/*
 * Decides whether a failed run is worth a new connection, how long it waits first and what the log
 * says of it.
 */
#include "publish/reconnect_policy.h"

#include "publish/ftp_error_text.h"
#include "publish/ftp_reply.h"

#include <algorithm>

namespace qvn {

bool WorthReconnecting(const SessionFailure& failure)
{
    switch (failure.error) {
    case SessionError::Timeout:
    case SessionError::ConnectionDropped:
    case SessionError::CannotConnect:
        return true;
    case SessionError::ServerReply: {
        // A failure without a reply counts as code 0, so it is not retried.
        const int code = failure.reply ? ReplyCode(*failure.reply) : 0;
        return code == 421 || code == 425 || code == 426;
    }
    default:
        return false;
    }
}

std::chrono::milliseconds ReconnectPause(int attempt)
{
    // Attempt 3 shifts by 2 and waits 4 s; the clamp keeps attempt 0 at 1 s and attempts from 7 on
    // at 64 s.
    return std::chrono::seconds(1) * (1 << std::clamp(attempt - 1, 0, 6));
}

std::string ReconnectLine(int attempt, int retries, const SessionFailure& failure)
{
    return "reconnect " + std::to_string(attempt) + " of " + std::to_string(retries) +
           " after: " + SessionFailureText(failure);
}

} // namespace qvn
