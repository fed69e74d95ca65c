/*
 * Checks that CountedText turns a group such as {1|file|files} into the form that fits its number.
 * The first test feeds it handwritten strings, broken groups among them. The second runs the
 * shipped language file through LanguageCatalogue and then CountedText, and searches the results
 * for plurals after a 1.
 */
#include "lang/counted_text.h"
#include "lang/language_catalogue.h"
#include "lang/message_numbers.h"
#include "platform/system_info.h"
#include "support/fake_screen.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

TEST(CountedTextTest, OneTakesTheFirstFormAndAnyOtherNumberTheSecond)
{
    // The whole number decides, not its first digit: 11 takes the second form. A group without a
    // number or without its closing brace stays as it is.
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

// Every message of both languages with 1 for each of its numbers: no "1 files" anywhere.
TEST(CountedTextTest, NoShippedMessageCountsOneAsMany)
{
    const char* const wrong[] = {"1 files",    "1 entries",   "1 errors",  "1 folders",  "1 Dateien",
                                 "1 Einträge", "1 Einträgen", "1 Fehlern", "of 1 files", "von 1 Dateien"};
    for (const std::int32_t selected : {0, 1}) {
        TempDir dir;
        // Works on a copy, since LanguageSetSelected below may write the choice into the file.
        dir.writeFile("qvn.lng", ReadWholeFile(QVN_SOURCE_DIR "/data/qvn.lng"));
        FakeScreen screen;
        LanguageCatalogue language(screen);
        InitSystemInfo();
        ASSERT_TRUE(language.LanguageOpen("Quorvane", ProgramVersion(), "main", "qvn.lng", dir.path()));
        language.LanguageSetSelected(selected);
        ASSERT_TRUE(language.LanguageLoadTexts());
        for (std::int32_t n = 0; n <= MessageNumber(Message::LastMessage); ++n) {
            // Ten values fill every placeholder from %0 to %9, the most that LanguageTextArgs
            // uses.
            const std::string text =
                CountedText(language.LanguageTextArgs(n, std::vector<std::string>(10, "1")));
            for (const char* part : wrong)
                EXPECT_EQ(text.find(part), std::string::npos)
                    << "language " << selected << ", message " << n << ": " << text;
        }
    }
}

} // namespace
} // namespace qvn::test
