/*
 * Pins the case and code point conversions for valid UTF-8 and for stray bytes above 0x7F, which
 * pass through and are not an error.
 */
#include "local/unicode_text.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(LowerCase, LowersLettersAndKeepsEverythingElse)
{
    // Some literals are split because a hex escape takes every hex digit after it, and the B of
    // BER is one.
    const struct {
        std::string text;
        std::string lower;
    } cases[] = {
        {"Index.HTML", "index.html"},
        {"Bilder\\LOGO.gif", "bilder\\logo.gif"},
        {"\xC3\x84rger-\xC3\x9C"
         "BER.htm",
         "\xC3\xA4rger-\xC3\xBC"
         "ber.htm"},                                              // ÄRGER-ÜBER
        {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"}, // ΣΟΦ
        {"\xC4X", "\xC4x"},                                       // not UTF-8: only ASCII letters change
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LowerCase(c.text), c.lower) << c.text;
}

TEST(CodePoints, DecodesUtf8AndPassesOtherBytes)
{
    EXPECT_EQ(CodePoints("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"), U"a\u00E4\u20AC\U0001F600");
    // 0xE9 opens a three-byte sequence, but 't' cannot continue it, so the byte stands for U+00E9.
    EXPECT_EQ(CodePoints("\xE9t\xE9"), std::u32string({0xE9, U't', 0xE9}));
}

} // namespace
} // namespace qvn
