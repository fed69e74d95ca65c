#include "local/ignore_rules.h"
#include "local/site_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qvn {
namespace {

using ::testing::ElementsAre;

TEST(PatternList, OneValueKeepsEveryPatternAsARulesFileReadsIt)
{
    struct Case {
        std::vector<std::string> lines; // as typed, one per line
        std::string value;              // as stored in the project file
        std::vector<std::string> read;  // the lines it reads back as
    };
    const std::vector<Case> cases = {
        {{"*.bak", ".git/"}, "*.bak .git/", {"*.bak", ".git/"}},
        // A blank inside a pattern is escaped; trailing blanks go, as a rules file drops them.
        {{"my file.txt", "trail   "}, "my\\ file.txt trail", {"my\\ file.txt", "trail"}},
        {{"kept\\ "}, "kept\\ ", {"kept\\ "}},
        // Comments and blank lines are not patterns; an escaped "#" is.
        {{"# editor files", "", "   ", "\\#x#"}, "\\#x#", {"\\#x#"}},
        // An escaped "\" before a blank: the blank is escaped in its turn, still inside the pattern.
        {{"a\\\\ b"}, "a\\\\\\ b", {"a\\\\\\ b"}},
        {{"win\r"}, "win", {"win"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PatternListValue(c.lines), c.value);
        EXPECT_EQ(PatternListLines(c.value), c.read);
        EXPECT_EQ(PatternListValue(PatternListLines(c.value)), c.value) << "stable when saved again";
    }
    // Blanks between patterns however many, as a hand-edited file may have.
    EXPECT_THAT(PatternListLines("  a   b "), ElementsAre("a", "b"));
}

TEST(PatternList, AnEscapedBlankMatchesTheBlankInAName)
{
    const RuleList rules = ProjectRuleList("my\\ file.txt", "site.qvn [exclude]", false);
    ASSERT_EQ(rules.rules().size(), 1u);
    EXPECT_TRUE(rules.lastMatch("my file.txt", 0, false));
    EXPECT_FALSE(rules.lastMatch("my", 0, false));
    EXPECT_EQ(rules.rules()[0].source, "site.qvn [exclude]");
    EXPECT_EQ(rules.rules()[0].line, 1);
}

TEST(ServerProtection, AProtectedFolderKeepsAllBelowIt)
{
    const ServerProtection protection(
        ProjectRuleList("uploads/ .htaccess /stats !uploads/tmp", "protect", false));
    struct Case {
        const char* path;
        bool folder;
        const char* protectedBy; // empty: not protected
    };
    const std::vector<Case> cases = {
        {"uploads", true, "uploads/"},
        {"uploads\\2024\\photo.jpg", false, "uploads/"},
        {"uploads\\tmp", true, "uploads/"}, // a "!" takes nothing back below a protected folder
        {"uploads", false, ""},             // a file of that name is no folder
        {".htaccess", false, ".htaccess"},
        {"blog\\.htaccess", false, ".htaccess"},
        {"stats", true, "/stats"},
        {"stats\\day.html", false, "/stats"},
        {"blog\\stats", true, ""}, // anchored at the remote folder
        {"index.html", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const IgnoreRule* rule = protection.protectedBy(c.path, c.folder);
        EXPECT_EQ(rule ? rule->written : "", c.protectedBy);
    }
}

TEST(ServerProtection, AFolderMayHoldAProtectedPathWhereARuleReachesBelowIt)
{
    const ServerProtection anchored(ProjectRuleList("/media/uploads/ /stats", "protect", false));
    EXPECT_TRUE(anchored.mayHoldProtected("media"));
    EXPECT_TRUE(anchored.mayHoldProtected("media\\uploads"));
    EXPECT_TRUE(anchored.mayHoldProtected("stats"));
    EXPECT_FALSE(anchored.mayHoldProtected("blog"));
    EXPECT_FALSE(anchored.mayHoldProtected("media\\thumbs"));
    // A name at any depth can lie in any folder.
    const ServerProtection anywhere(ProjectRuleList(".htaccess", "protect", false));
    EXPECT_TRUE(anywhere.mayHoldProtected("blog"));
    EXPECT_FALSE(ServerProtection(RuleList("", "", false)).mayHoldProtected("blog"));
}

} // namespace
} // namespace qvn
