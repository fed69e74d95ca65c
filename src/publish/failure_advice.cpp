#include "publish/failure_advice.h"

#include "lang/message_numbers.h"
#include "publish/ftp_error_text.h"

#include <array>
#include <cctype>
#include <charconv>

namespace qvn {
namespace {

constexpr std::array kKinds{
    SessionError::OutOfHandles,      SessionError::Timeout,      SessionError::ServerReply,
    SessionError::Internal,          SessionError::InvalidName,  SessionError::NameNotResolved,
    SessionError::Cancelled,         SessionError::ItemNotFound, SessionError::CannotConnect,
    SessionError::ConnectionDropped, SessionError::NoTls,        SessionError::UntrustedServer,
    SessionError::PasswordIncorrect,
};

std::optional<SessionError> KindOfNumber(std::int32_t number)
{
    for (const SessionError kind : kKinds)
        if (WininetNumber(kind) == number)
            return kind;
    return std::nullopt;
}

// The three-digit code a reply line begins with, or 0.
int ReplyCode(const std::optional<std::string>& reply)
{
    if (!reply || reply->size() < 3)
        return 0;
    int code = 0;
    const auto [end, error] = std::from_chars(reply->data(), reply->data() + 3, code);
    if (error != std::errc() || end != reply->data() + 3 || code < 100)
        return 0;
    return code;
}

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
        return code >= 400 && code < 500 ? Message::AdviceTryLater : Message::AdviceSeeLog;
    }
}

} // namespace

std::optional<SessionFailure> FailureOfLogLine(const std::string& logLine)
{
    constexpr std::string_view kPrefix = "ERROR: ";
    constexpr std::string_view kNumberMark = " [wininet ";
    if (!logLine.starts_with(kPrefix) || !logLine.ends_with("]"))
        return std::nullopt;
    const auto mark = logLine.rfind(kNumberMark);
    if (mark == std::string::npos || mark < kPrefix.size())
        return std::nullopt;
    const char* first = logLine.data() + mark + kNumberMark.size();
    const char* last = logLine.data() + logLine.size() - 1;
    std::int32_t number = 0;
    if (const auto [end, error] = std::from_chars(first, last, number); error != std::errc() || end != last)
        return std::nullopt;
    const std::optional<SessionError> kind = KindOfNumber(number);
    if (!kind)
        return std::nullopt;
    SessionFailure failure{*kind, std::nullopt};
    if (*kind == SessionError::ServerReply)
        failure.reply = logLine.substr(kPrefix.size(), mark - kPrefix.size());
    return failure;
}

std::int32_t AdviceMessage(const SessionFailure& failure)
{
    Message advice = Message::AdviceSeeLog;
    switch (failure.error) {
    case SessionError::ServerReply:
        advice = AdviceForReply(ReplyCode(failure.reply));
        break;
    case SessionError::NameNotResolved:
        advice = Message::AdviceUnknownHost;
        break;
    case SessionError::CannotConnect:
        advice = Message::AdviceRefusedConnection;
        break;
    case SessionError::Timeout:
        advice = Message::AdviceTimeout;
        break;
    case SessionError::ConnectionDropped:
        advice = Message::AdviceConnectionLost;
        break;
    case SessionError::Cancelled:
        advice = Message::AdviceCancelled;
        break;
    case SessionError::InvalidName:
        advice = Message::AdviceInvalidName;
        break;
    case SessionError::ItemNotFound:
        advice = Message::AdviceRefusedPath;
        break;
    case SessionError::PasswordIncorrect:
        advice = Message::AdviceLogin;
        break;
    case SessionError::NoTls:
        advice = Message::AdviceNoTls;
        break;
    case SessionError::UntrustedServer:
        advice = Message::AdviceUntrustedServer;
        break;
    case SessionError::OutOfHandles:
    case SessionError::Internal:
        break;
    }
    return static_cast<std::int32_t>(advice);
}

} // namespace qvn
