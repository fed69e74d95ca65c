#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(TextEncodingTest, ValidUtf8IsRecognisedStrictly)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ascii", true},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         true},                                  // Grüße
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", true}, // € and an emoji
        {"", true},
        {"Gr\xFC\xDF"
         "e",
         false},                     // the same word in Windows-1252
        {"\xC0\xAF", false},         // overlong "/"
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xE2\x82", false},         // cut short
        {"\x80", false},             // a lone continuation byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextEncodingTest, DecodingKeepsUtf8AndReadsAnythingElseAsWindows1252)
{
    EXPECT_EQ(DecodeFileText("Gr\xC3\xBC\xC3\x9F"
                             "e"),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(DecodeFileText("Gr\xFC\xDF"
                             "e \x80"),
              "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC");
    EXPECT_EQ(DecodeFileText("\xEF\xBB\xBF[language]"), "[language]");
    // The bytes Windows-1252 leaves undefined become the C1 controls of the same value.
    EXPECT_EQ(DecodeFileText("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
}

TEST(TextEncodingTest, EveryByteSurvivesARoundTripThroughWindows1252)
{
    std::string allBytes;
    for (int byte = 1; byte < 256; ++byte)
        allBytes += static_cast<char>(byte);
    const std::string text = DecodeFileText(allBytes);
    EXPECT_TRUE(FitsWindows1252(text));
    EXPECT_EQ(EncodeFileText(text, true), allBytes);
}

TEST(TextEncodingTest, FitsOnlyWhenTheTextReadsBackTheSame)
{
    struct Case {
        std::string text;
        bool fits;
    };
    const Case cases[] = {
        {"index.htm", true},
        {"m\xC3\xBC"
         "ll.htm",
         true},                 // müll.htm: one byte FC, not UTF-8
        {"\xE2\x82\xAC", true}, // €
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         false},                     // Łódź: Ł and ź have no byte
        {"\xE2\x98\x83", false},     // ☃
        {"\xC3\x83\xC2\xA4", false}, // "Ã¤": its bytes C3 A4 would read back as "ä"
        {"\xC2\x80", false},         // U+0080 has no byte (80 is the euro sign)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitsWindows1252(c.text), c.fits) << c.text;
        if (c.fits) {
            EXPECT_EQ(DecodeFileText(EncodeFileText(c.text, true)), c.text) << c.text;
        }
        EXPECT_EQ(DecodeFileText(EncodeFileText(c.text, false)), c.text) << c.text;
    }
    EXPECT_EQ(EncodeFileText("m\xC3\xBC"
                             "ll",
                             true),
              "m\xFCll");
    EXPECT_EQ(EncodeFileText("\xE2\x98\x83 x", true), "? x");
}

} // namespace
} // namespace qvn
