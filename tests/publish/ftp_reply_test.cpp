// Reading a server's reply: the last line decides, whatever came before it or trails it.
#include "publish/ftp_reply.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

// All three readers get the same reply, so they have to agree on which line is the last one that
// isn't empty.
TEST(FtpReply, TheLastLineGivesTheCodeAndTheWords)
{
    using Words = std::vector<std::string>;
    // Code and words are read separately: 5x0 odd has no valid code, hence 0, yet still yields its
    // word. The first token is never a word, so Bye gives none, and runs of blanks leave no empty
    // words.
    const struct {
        const char* reply;
        const char* lastLine;
        int code;
        Words words;
    } cases[] = {
        {"213 1234\r\n", "213 1234", 213, {"1234"}},
        {"220 Welcome\r\n331 Password required\r\n", "331 Password required", 331, {"Password", "required"}},
        {"250-First\r\n250 Last\r\n\r\n", "250 Last", 250, {"Last"}},
        {"213 CRC32 0-6 363a3020 team page.html",
         "213 CRC32 0-6 363a3020 team page.html",
         213,
         {"CRC32", "0-6", "363a3020", "team", "page.html"}},
        {"550  two  blanks\n", "550  two  blanks", 550, {"two", "blanks"}},
        {"Bye\r\n", "Bye", 0, {}},
        {"55\r\n", "55", 0, {}},
        {"5x0 odd\r\n", "5x0 odd", 0, {"odd"}},
        {"", "", 0, {}},
        {"\r\n\r\n", "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(LastReplyLine(c.reply), c.lastLine);
        EXPECT_EQ(ReplyCode(c.reply), c.code);
        EXPECT_EQ(ReplyWords(c.reply), c.words);
    }
}

} // namespace
} // namespace qvn
