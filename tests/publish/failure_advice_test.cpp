// The advice after a failed run, from the failure the run returns, and the one row per kind.
#include "lang/message_numbers.h"
#include "publish/failure_advice.h"
#include "publish/ftp_error_text.h"

#include <gtest/gtest.h>
#include <set>

namespace qvn {
namespace {

// Each row is a failure as a session returns it. The loop checks the advice chosen for it, the
// number that closes its log line and, through the set, that no two kinds share a number.
TEST(FailureAdvice, EachLoggedFailureGetsTheAdviceASiteOwnerNeeds)
{
    // A server reply is judged by the code of its last line: 220 followed by 331 gives the login
    // advice because of the 331. A reply without a code, such as Bye, falls back to the advice to
    // see the log.
    const std::pair<SessionFailure, Message> cases[] = {
        {{SessionError::ServerReply, "530 Login incorrect.\r\n"}, Message::AdviceLogin},
        {{SessionError::ServerReply, "220 Welcome\r\n331 Password required\r\n"}, Message::AdviceLogin},
        {{SessionError::ServerReply, "550 /www: No such file or directory\r\n"}, Message::AdviceRefusedPath},
        {{SessionError::ServerReply, "553 Could not create file.\r\n"}, Message::AdviceRefusedPath},
        {{SessionError::ServerReply, "552 Quota exceeded\r\n"}, Message::AdviceDiskFull},
        {{SessionError::ServerReply, "452 Insufficient storage\r\n"}, Message::AdviceDiskFull},
        {{SessionError::ServerReply, "425 Can't open data connection.\r\n"}, Message::AdviceDataConnection},
        {{SessionError::ServerReply, "421 Too many connections\r\n"}, Message::AdviceTryLater},
        {{SessionError::ServerReply, "500 Syntax error\r\n"}, Message::AdviceSeeLog},
        {{SessionError::ServerReply, "Bye\r\n"}, Message::AdviceSeeLog},
        {{SessionError::ServerReply, std::string(300, 'x')}, Message::AdviceSeeLog}, // too long to be logged
        {{SessionError::NameNotResolved, {}}, Message::AdviceUnknownHost},
        {{SessionError::CannotConnect, {}}, Message::AdviceRefusedConnection},
        {{SessionError::Timeout, {}}, Message::AdviceTimeout},
        {{SessionError::ConnectionDropped, {}}, Message::AdviceConnectionLost},
        {{SessionError::Cancelled, {}}, Message::AdviceCancelled},
        {{SessionError::InvalidName, {}}, Message::AdviceInvalidName},
        {{SessionError::ItemNotFound, {}}, Message::AdviceRefusedPath},
        {{SessionError::PasswordIncorrect, {}}, Message::AdviceLogin},
        {{SessionError::NoTls, {}}, Message::AdviceNoTls},
        {{SessionError::UntrustedServer, {}, "Trust it with --trust sha256//abc."},
         Message::AdviceUntrustedServer},
        {{SessionError::Internal, {}}, Message::AdviceSeeLog},
        {{SessionError::OutOfHandles, {}}, Message::AdviceSeeLog},
    };
    // The eleven ServerReply rows add a single number between them, so the 23 rows leave 13
    // elements, one for each kind. A row for a further kind has to raise that count.
    std::set<std::int32_t> numbers;
    for (const auto& [failure, advice] : cases) {
        const std::string line = "ERROR: " + SessionFailureText(failure);
        SCOPED_TRACE(line);
        EXPECT_EQ(AdviceMessage(failure), MessageNumber(advice));
        const std::int32_t number = WininetNumber(failure.error);
        // The suffix must stand even after the 300-byte reply, whose own words are left out of the
        // line.
        EXPECT_TRUE(line.ends_with(" [wininet " + std::to_string(number) + "]"));
        numbers.insert(number);
    }
    EXPECT_EQ(numbers.size(), 13u) << "every kind has a number of its own";
    // A reply that is missing still advises by its kind.
    EXPECT_EQ(AdviceMessage({SessionError::ServerReply, std::nullopt}), MessageNumber(Message::AdviceSeeLog));
}

} // namespace
} // namespace qvn
