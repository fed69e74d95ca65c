/*
 * Table-driven check that ListingLines cuts a listing at LF or CRLF and drops empty lines.
 */
#include "publish/curl_listing.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(ListingLines, SplitsOnEitherLineEndAndKeepsBlanksOfNames)
{
    // A carriage return is stripped only right before a newline; blanks ending a name survive.
    const struct {
        const char* body;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\r\n\nb\n", {"a", "b"}},
        {"-rw-r--r-- 1 u g 7 Dec 22 09:00 name ends in a blank \r\n",
         {"-rw-r--r-- 1 u g 7 Dec 22 09:00 name ends in a blank "}},
        {"carriage\rreturn inside\n", {"carriage\rreturn inside"}},
    };
    // EXPECT_EQ lets later rows run after a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(ListingLines(c.body), c.lines) << c.body;
}

} // namespace
} // namespace qvn
