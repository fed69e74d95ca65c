/*
 * Picks the message number that advises on a session failure: a server's reply by its FTP code,
 * any other kind by its row in the failure table.
 */
#include "publish/failure_advice.h"

#include "lang/message_numbers.h"
#include "publish/ftp_error_text.h"
#include "publish/ftp_reply.h"

namespace qvn {
namespace {

Message AdviceForReply(int code)
{
    switch (code) {
    case 530:
    case 331:
    case 332:
        return Message::AdviceLogin;
    case 550:
    case 553:
    case 450:
        return Message::AdviceRefusedPath;
    case 452:
    case 552:
        return Message::AdviceDiskFull;
    case 425:
    case 426:
        return Message::AdviceDataConnection;
    default:
        // Other 4xx codes, such as 421, are temporary in FTP; the rest, including the 0 of a
        // missing reply, point to the log.
        return code >= 400 && code < 500 ? Message::AdviceTryLater : Message::AdviceSeeLog;
    }
}

} // namespace

std::int32_t AdviceMessage(const SessionFailure& failure)
{
    if (failure.error == SessionError::ServerReply)
        return MessageNumber(AdviceForReply(failure.reply ? ReplyCode(*failure.reply) : 0));
    return MessageNumber(FailureKind(failure.error).advice);
}

} // namespace qvn
