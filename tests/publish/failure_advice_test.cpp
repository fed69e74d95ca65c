// The advice after a failed run, read from the error line exactly as the log has it.
#include "lang/message_numbers.h"
#include "publish/failure_advice.h"
#include "publish/ftp_error_text.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(FailureAdvice, EachLoggedFailureGetsTheAdviceASiteOwnerNeeds)
{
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
    for (const auto& [failure, advice] : cases) {
        const std::string line = "ERROR: " + SessionFailureText(failure);
        SCOPED_TRACE(line);
        const std::optional<SessionFailure> read = FailureOfLogLine(line);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->error, failure.error);
        EXPECT_EQ(AdviceMessage(*read), MessageNumber(advice));
    }
}

TEST(FailureAdvice, LinesThatTellNoFailureGiveNone)
{
    for (const char* line : {"put   index.html (1.0 KB)", "ERROR: something [wininet 99999]",
                             "ERROR: [wininet 12x]", "ERROR: no number", "ERROR: [wininet 12003] trailing",
                             "mkdir ERROR: x [wininet 12002]", "ERROR:  [wininet ]"})
        EXPECT_FALSE(FailureOfLogLine(line)) << line;
    // The kind alone still advises when the reply text is missing from the line.
    const auto bare = FailureOfLogLine("ERROR:  [wininet 12003]");
    ASSERT_TRUE(bare);
    EXPECT_EQ(AdviceMessage(*bare), MessageNumber(Message::AdviceSeeLog));
}

} // namespace
} // namespace qvn
