/*
 * Runs CountedText over a table of inputs: a group with a number and two forms becomes one of the
 * forms, and other braces come back as they were.
 */
#include "app/counted_text.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

TEST(CountedTextTest, OneTakesTheFirstFormAndAnyOtherNumberTheSecond)
{
    // The whole number decides: 11 takes the second form.
    const struct {
        const char* text;
        const char* counted;
    } cases[] = {
        {"1 {1|file|files}", "1 file"},
        {"0 {0|file|files}", "0 files"},
        {"2,000 {2,000|Datei|Dateien}", "2,000 Dateien"},
        {"{1|one|many} and {11|one|many}", "one and many"},
        {"{1||s}", ""},
        {"a {brace} stays, {x|y|z} too", "a {brace} stays, {x|y|z} too"},
        {"{1|unclosed", "{1|unclosed"},
        {"{3|a|b", "{3|a|b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountedText(c.text), c.counted) << c.text;
}

} // namespace
} // namespace qvn::test
