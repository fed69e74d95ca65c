/*
 * Translates between libcurl's result codes, the session's own kinds of failure and the numbers
 * and sentences a user reads. A CURLcode is first reduced to a SessionError; that kind then
 * selects one row of a constant table, which supplies the number, the sentence and the advice. A
 * server's reply can take the place of the table's sentence. Lookups by number search a second
 * table too, for numbers without a kind. Nothing here keeps state, so the functions can be called
 * in any order.
 */
#include "publish/ftp_error_text.h"

#include "platform/system_info.h"
#include "platform/text_encoding.h"
#include "publish/ftp_reply.h"

#include <utility>

namespace qvn {
namespace {

// Each kind of failure: the number users and old logs know it by, its sentence and the advice for
// a site owner (a server's reply is advised by its code; see failure_advice.cpp). A new kind is a
// new row here.
constexpr FailureKindRow kKinds[] = {
    {SessionError::OutOfHandles, 12001, "No more handles could be generated at this time.",
     Message::AdviceSeeLog},
    {SessionError::Timeout, 12002, "The request has timed out.", Message::AdviceTimeout},
    {SessionError::ServerReply, 12003, "Extended error returned from server.", Message::AdviceSeeLog},
    {SessionError::Internal, 12004, "An internal error has occurred.", Message::AdviceSeeLog},
    {SessionError::InvalidName, 12005, "The URL is invalid.", Message::AdviceInvalidName},
    {SessionError::NameNotResolved, 12007, "The server name could not be resolved.",
     Message::AdviceUnknownHost},
    {SessionError::PasswordIncorrect, 12014,
     "The request to connect and login to an FTP server could not be completed because the "
     "supplied password is incorrect.",
     Message::AdviceLogin},
    // Its advice, part of the failure, names the cause (an SSH key file, the agent, a key type).
    {SessionError::LoginFailed, 12015, "The request to connect to and login to an FTP server failed.",
     Message::AdviceSeeLog},
    {SessionError::Cancelled, 12017,
     "The operation was canceled, usually because the handle on which the request was operating "
     "was closed before the operation completed.",
     Message::AdviceCancelled},
    {SessionError::ItemNotFound, 12028, "The requested item could not be located.",
     Message::AdviceRefusedPath},
    {SessionError::CannotConnect, 12029, "The attempt to connect to the server failed.",
     Message::AdviceRefusedConnection},
    {SessionError::ConnectionDropped, 12030, "The connection with the server has been terminated.",
     Message::AdviceConnectionLost},
    {SessionError::NoTls, 12157,
     "The server offers no TLS (or none that could be set up), so the user name and password were not "
     "sent. Choose plain FTP in the project's settings only if you accept that they cross the network "
     "in clear.",
     Message::AdviceNoTls},
    {SessionError::UntrustedServer, 12169,
     "The server's identity could not be verified, so the password was not sent.",
     Message::AdviceUntrustedServer},
};

// The platform's other failure numbers, which no kind of ours stands for.
constexpr std::pair<std::int32_t, const char*> kOtherTexts[] = {
    {12006, "The URL scheme could not be recognized, or is not supported."},
    {12008, "The requested protocol could not be located."},
    {12009, "A request to InternetQueryOption or InternetSetOption specified an invalid option value."},
    {12010, "The length of an option supplied to InternetQueryOption or InternetSetOption is incorrect "
            "for the type of option specified."},
    {12011, "The request option can not be set, only queried."},
    {12012, "The Win32 Internet support is being shutdown or unloaded."},
    {12013, "The request to connect and login to an FTP server could not be completed because the "
            "supplied user name is incorrect."},
    {12016, "The requested operation is invalid."},
    {12018, "The type of handle supplied is incorrect for this operation."},
    {12019, "The requested operation can not be carried out because the handle supplied is not in the "
            "correct state."},
    {12020, "The request can not be made via a proxy."},
    {12021, "A required registry value could not be located."},
    {12022, "A required registry value was located but is an incorrect type or has an invalid value."},
    {12023, "Direct network access cannot be made at this time."},
    {12024, "An asynchronous request could not be made because a zero context value was supplied."},
    {12025, "An asynchronous request could not be made because a callback function has not been set."},
    {12026, "The required operation could not be completed because one or more requests are pending."},
    {12027, "The format of the request is invalid."},
    {12031, "The connection with the server has been reset."},
    {12036, "The request failed because the handle already exists."},
};

// The reply buffer of the platform's query held 256 characters with the closing NUL.
constexpr std::size_t kReplyCapacity = 255;

std::string TableText(std::int32_t code)
{
    // Kinds are searched first, so a number present in both tables would get the kind's sentence.
    // A number in neither, such as 0 or 12032, gets the fallback below.
    for (const FailureKindRow& row : kKinds)
        if (row.number == code)
            return row.text;
    for (const auto& [number, text] : kOtherTexts)
        if (number == code)
            return text;
    return "Error details not available.";
}

// The reply's last line, its control characters shown as codes: a hostile server's ESC and BEL
// must not reach the terminal of whoever reads the log or the cron mail.
std::string ShownReplyLine(const std::string& reply)
{
    // The NUL cut comes first so that text behind a NUL cannot pass for the last line; control
    // characters are replaced last, since the line ends are needed to find that line.
    return ShownText(LastReplyLine(CutAtNul(reply)));
}

} // namespace

std::string FtpErrorText(std::int32_t code, const std::optional<std::string>& lastResponse)
{
    std::string text = TableText(code);
    // The limit applies to the whole reply, not just to the line shown: at 255 bytes its last line
    // is used, at 256 the table's sentence stays. For any other code lastResponse is ignored.
    if (code == WininetNumber(SessionError::ServerReply) && lastResponse &&
        lastResponse->size() <= kReplyCapacity)
        text = ShownReplyLine(*lastResponse);
    // A negative code's minus sign stands where the space would: 12002 gives "[wininet 12002]" and
    // -5 gives "[wininet-5]". Code 0 gets no suffix.
    if (code != 0)
        text += " [wininet" + std::string(code < 0 ? "" : " ") + std::to_string(code) + "]";
    return text;
}

// Many results fall into one kind, and the kind decides the number and advice shown. Call it for
// failures only: CURLE_OK has no case and would come out as Internal.
SessionError SessionErrorOf(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return SessionError::NameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return SessionError::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return SessionError::Timeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return SessionError::ConnectionDropped;
    // This kind leaves the explanation to the server's reply, whose code then chooses the advice:
    // a denied login with reply 530 leads to AdviceLogin.
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_PRET_FAILED:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return SessionError::ServerReply;
    // TLS could not be set up at all, as opposed to the next group, where the server showed an
    // identity that was not accepted.
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_CIPHER:
        return SessionError::NoTls;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return SessionError::UntrustedServer;
    case CURLE_URL_MALFORMAT:
        return SessionError::InvalidName;
    // A nonzero return from the progress callback ends the transfer with this result, so a
    // caller's stop arrives here.
    case CURLE_ABORTED_BY_CALLBACK:
        return SessionError::Cancelled;
    default:
        return SessionError::Internal;
    }
}

// The returned reference points into the constant table and stays valid for the whole run. A kind
// without a row gets Internal's, so that row must stay: without it the fallback would call itself
// endlessly.
const FailureKindRow& FailureKind(SessionError kind)
{
    for (const FailureKindRow& row : kKinds)
        if (row.kind == kind)
            return row;
    return FailureKind(SessionError::Internal);
}

std::int32_t WininetNumber(SessionError error)
{
    return FailureKind(error).number;
}

std::string SessionFailureText(const SessionFailure& failure)
{
    const std::int32_t number = WininetNumber(failure.error);
    // Without advice of its own the failure takes the common path, with its limit on the reply's
    // length; with advice, a server's reply is shown whatever its length.
    if (failure.advice.empty())
        return FtpErrorText(number, failure.reply);
    // The server's own words, where it answered, before what they mean here.
    const std::string what = failure.error == SessionError::ServerReply && failure.reply
                                 ? ShownReplyLine(*failure.reply)
                                 : TableText(number);
    // With LoginFailed and the advice "Load the key." this gives "The request to connect to and
    // login to an FTP server failed. Load the key. [wininet 12015]".
    return what + " " + failure.advice + " [wininet " + std::to_string(number) + "]";
}

} // namespace qvn
