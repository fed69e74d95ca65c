/*
 * Pins down the sentences shown for a failed transfer and the numbers that end them. The first
 * three tests go from a number or a failure to text, including when a server's own words replace
 * the fixed sentence and where advice is inserted. The last goes the other way round, from a
 * libcurl result to a failure kind and on to its number.
 */
#include "publish/ftp_error_text.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(FtpErrorText, FixedTextsAndTheCodeSuffix)
{
    // Zero gets no suffix at all, a number without a sentence of its own gets the general text,
    // and a negative number follows the word without a blank, as in wininet-7.
    const struct {
        std::int32_t code;
        std::string text;
    } cases[] = {
        {0, "Error details not available."},
        {12002, "The request has timed out. [wininet 12002]"},
        {5, "Error details not available. [wininet 5]"},
        {-7, "Error details not available. [wininet-7]"},
        {12001, "No more handles could be generated at this time. [wininet 12001]"},
        {12029, "The attempt to connect to the server failed. [wininet 12029]"},
        {12031, "The connection with the server has been reset. [wininet 12031]"},
        {12032, "Error details not available. [wininet 12032]"},
        {12035, "Error details not available. [wininet 12035]"},
        {12036, "The request failed because the handle already exists. [wininet 12036]"},
    };
    // The reply passed in must leave no trace, since none of these codes is 12003, the one that
    // shows the server's words.
    for (auto c : cases)
        EXPECT_EQ(FtpErrorText(c.code, "220 ignored\r\n"), c.text) << c.code;
}

TEST(FtpErrorText, ServerReplyGivesItsLastLine)
{
    // The length of 12 keeps the zero byte and the four letters after it in the string, and the
    // text must stop at that byte. The last two rows mark the limit: 4 + 251 = 255 bytes are
    // shown, 256 give way to the fixed sentence.
    const struct {
        std::optional<std::string> reply;
        std::string text;
    } cases[] = {
        {"550-Not allowed:\r\n550 b.txt is locked.\r\n", "550 b.txt is locked. [wininet 12003]"},
        {"530 Login incorrect.\r\n", "530 Login incorrect. [wininet 12003]"},
        {"553 no line end", "553 no line end [wininet 12003]"},
        {std::string("550 cut\0rest", 12), "550 cut [wininet 12003]"},
        {std::nullopt, "Extended error returned from server. [wininet 12003]"},
        {"550 " + std::string(251, 'x'), "550 " + std::string(251, 'x') + " [wininet 12003]"},
        {"550 " + std::string(252, 'x'),
         "Extended error returned from server. [wininet 12003]"}, // no room left
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionFailureText({SessionError::ServerReply, c.reply}), c.text);
    }
}

TEST(SessionFailureText, AdviceFollowsTheSentenceBeforeTheNumber)
{
    // The reply is present but must not appear, because the kind is not ServerReply.
    EXPECT_EQ(SessionFailureText({SessionError::UntrustedServer, "220 hello\r\n", "Its key is sha256//x."}),
              "The server's identity could not be verified, so the password was not sent. Its key is "
              "sha256//x. [wininet 12169]");
    // Only the first 26 characters are compared, up to and including the bracket, which leaves the
    // rest of the sentence free.
    EXPECT_EQ(SessionFailureText({SessionError::NoTls}).substr(0, 26), "The server offers no TLS (");
}

TEST(SessionErrorOf, LibcurlOutcomesMapOntoTheCodes)
{
    // Several results share a number: a receive error, a send error and an empty answer all become
    // 12030, and a denied login, a failed upload, a refused command and a denied access all become
    // 12003.
    const std::pair<CURLcode, std::int32_t> cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 12007},
        {CURLE_COULDNT_CONNECT, 12029},
        {CURLE_OPERATION_TIMEDOUT, 12002},
        {CURLE_RECV_ERROR, 12030},
        {CURLE_SEND_ERROR, 12030},
        {CURLE_GOT_NOTHING, 12030},
        {CURLE_LOGIN_DENIED, 12003},
        {CURLE_UPLOAD_FAILED, 12003},
        {CURLE_QUOTE_ERROR, 12003},
        {CURLE_REMOTE_ACCESS_DENIED, 12003},
        {CURLE_URL_MALFORMAT, 12005},
        {CURLE_ABORTED_BY_CALLBACK, 12017},
        {CURLE_OUT_OF_MEMORY, 12004},
        {CURLE_SSL_CONNECT_ERROR, 12157},
        {CURLE_USE_SSL_FAILED, 12157},
        {CURLE_PEER_FAILED_VERIFICATION, 12169},
        {CURLE_SSL_PINNEDPUBKEYNOTMATCH, 12169},
    };
    for (const auto& [result, code] : cases)
        EXPECT_EQ(WininetNumber(SessionErrorOf(result)), code) << curl_easy_strerror(result);
}

} // namespace
} // namespace qvn
