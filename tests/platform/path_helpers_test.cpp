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

TEST(StringListTest, GrowsInStepsOf32AndTrimsToTheEntriesInUse)
{
    StringList list;
    StringListInit(list);
    EXPECT_EQ(list.entries.size(), 32u);
    EXPECT_EQ(list.lastIndex, -1);
    for (int i = 0; i < 32; ++i)
        StringListAdd(list, "e" + std::to_string(i));
    EXPECT_EQ(list.entries.size(), 32u);
    StringListAdd(list, "e32");
    EXPECT_EQ(list.entries.size(), 64u);
    EXPECT_EQ(list.lastIndex, 32);
    StringListTrim(list);
    ASSERT_EQ(list.entries.size(), 33u);
    for (int i = 0; i <= 32; ++i)
        EXPECT_EQ(list.entries[static_cast<std::size_t>(i)], "e" + std::to_string(i));
}

TEST(StringListTest, TrimOfAShortOrEmptyList)
{
    StringList list;
    StringListInit(list);
    StringListTrim(list);
    EXPECT_EQ(list.entries, std::vector<std::string>{""});
    EXPECT_EQ(list.lastIndex, -1);

    StringListInit(list);
    for (const char* text : {"a", "b", "c"})
        StringListAdd(list, text);
    StringListTrim(list);
    EXPECT_EQ(list.entries, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.lastIndex, 2);
}

TEST(ReplaceAllTest, ReplacesEveryOccurrenceWithoutSearchingTheReplacement)
{
    struct Case {
        std::string text, search, replacement, expected;
    };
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
