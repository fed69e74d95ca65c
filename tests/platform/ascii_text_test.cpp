/*
 * Checks the byte-wise helpers that trim a given set of characters, lower A to Z and find control
 * characters.
 */
#include "platform/ascii_text.h"

#include <gtest/gtest.h>
#include <vector>

namespace qvn {
namespace {

TEST(AsciiText, TrimsOnlyTheBlanksItIsGiven)
{
    struct Case {
        std::string_view text, blanks, trimmed;
    };
    const Case cases[] = {
        {"  a b  ", " ", "a b"}, {"   ", " ", ""},           {"", " ", ""},
        {"\ta\t", " ", "\ta\t"}, {" \t\ra\r", " \t\r", "a"}, {"x", " ", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimBlanks(c.text, c.blanks), c.trimmed) << '"' << c.text << '"';
}

TEST(AsciiText, LowersAsciiLettersAndLeavesEveryOtherByte)
{
    // '@' and '[' are the neighbours of 'A' and 'Z' in ASCII, so a range one too wide would change
    // them.
    EXPECT_EQ(AsciiLower("ABC xyz [@]"), "abc xyz [@]");
    EXPECT_EQ(AsciiLower("\xC3\x84-\xC4"), "\xC3\x84-\xC4") << "UTF-8 and Windows-1252 bytes stay";
}

TEST(HasControlCharacter, LineBreaksNulTabAndDelete)
{
    for (const std::string& text :
         std::vector<std::string>{"a\rb", "a\nb", std::string("a\0b", 3), "a\tb", "a\x7f", "\x1f"})
        EXPECT_TRUE(HasControlCharacter(text));
    // 0xC3 is negative where char is signed, so a plain comparison with 0x20 would take it for a
    // control character.
    for (const std::string text : {"", "plain name.txt", "caf\xc3\xa9", "~!@#$%^&*()"})
        EXPECT_FALSE(HasControlCharacter(text));
}

} // namespace
} // namespace qvn
