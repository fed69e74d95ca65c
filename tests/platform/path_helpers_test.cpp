/*
 * Checks the helpers for stored paths, string lists and text replacement, mostly through tables of
 * input and expected result. Both "/" and "\" separate path parts, whatever platform the tests run
 * on, and the paths in the tables need not exist. A StringList is judged by its entries together
 * with lastIndex, the position of the last entry in use or -1 for none.
 */
#include "platform/path_names.h"
#include "platform/string_list.h"
#include "platform/system_info.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(PathSeparatorTest, AddPathSeparatorPicksTheSeparatorFromThePath)
{
    // A path with "/" gets "/" even after an earlier "\"; without any separator, and for an empty
    // path, "\" is added. A separator already at the end is not doubled.
    const TextCase cases[] = {
        {"C:\\web", "C:\\web\\"},    {"/htdocs", "/htdocs/"},
        {"C:\\web/x", "C:\\web/x/"}, {"C:\\web\\", "C:\\web\\"},
        {"/htdocs/", "/htdocs/"},    {"", "\\"},
        {"site", "site\\"},          {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddPathSeparator(c.input), c.expected) << c.input;
}

TEST(PathSeparatorTest, RemovePathSeparatorTakesOneCharacterOnly)
{
    const TextCase cases[] = {
        {"C:\\web\\", "C:\\web"}, {"a//", "a/"}, {"C:\\", "C:"}, {"", ""}, {"/", ""}, {"web", "web"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemovePathSeparator(c.input), c.expected) << c.input;
}

TEST(CutAtNulTest, CutsAtTheFirstNul)
{
    // The explicit lengths 4 and 5 carry the NULs into the string, which a plain literal would
    // lose.
    EXPECT_EQ(CutAtNul(std::string("\0abc", 4)), "");
    EXPECT_EQ(CutAtNul(std::string("ab\0c\0", 5)), "ab");
    EXPECT_EQ(CutAtNul("abc"), "abc");
}

TEST(PathNamesTest, FileNamePartIsTheLastComponent)
{
    const TextCase cases[] = {
        {"C:\\web\\site.qvn", "site.qvn"},
        {"site.qvn", "site.qvn"},
        {"C:\\web\\", ""},
        {"a/b\\c", "c"},
        {"a\\b/c", "c"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNamePart(c.input), c.expected) << c.input;
}

TEST(PathNamesTest, ExtensionPartNeverLooksIntoFolderNames)
{
    const TextCase cases[] = {
        {"site.qvn", "qvn"},
        {"archive.tar.gz", "gz"},
        {"C:\\my.web\\site", ""},
        {"/my.web/site", ""},
        {"site.", ""},
        {".qvn", "qvn"},
        {"", ""},
        {"C:\\web\\site.qvn", "qvn"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionPart(c.input), c.expected) << c.input;
}

TEST(StringListTest, TrimKeepsTheEntriesInUseAndOneForAnEmptyList)
{
    StringList list{std::vector<std::string>(32), -1};
    StringListTrim(list);
    EXPECT_EQ(list.entries, std::vector<std::string>{""});
    EXPECT_EQ(list.lastIndex, -1);

    // lastIndex 2 means three entries in use, so five shrink to three.
    list = {{"a", "b", "c", "", ""}, 2};
    StringListTrim(list);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.lastIndex, 2);
}

TEST(ReplaceAllTest, ReplacesEveryOccurrenceWithoutSearchingTheReplacement)
{
    struct Case {
        std::string text, search, replacement, expected;
    };
    // In "aaa" the match at 0 takes two characters and the last "a" has no partner, giving "ba".
    // Searching the inserted "@@" again would never end.
    const Case cases[] = {
        {"Speichern &unter...", "&", "", "Speichern unter..."},
        {"a&&b", "&", "", "ab"},
        {"plain", "&", "", "plain"},
        {"", "&", "", ""},
        {"aaa", "aa", "b", "ba"},
        {"a@b", "@", "@@", "a@@b"},
        {"x", "x", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.expected) << c.text;
}

TEST(ReplaceAllTest, LongResultsComeOutWhole)
{
    const std::string text(10000, '&');
    EXPECT_EQ(ReplaceAll(text, "&", "ab"), [] {
        std::string expected;
        for (int i = 0; i < 10000; ++i)
            expected += "ab";
        return expected;
    }());
}

} // namespace
} // namespace qvn
