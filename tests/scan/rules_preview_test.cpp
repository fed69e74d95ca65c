// The rules as an editor shows them at work before they are kept.
#include "local/ignore_rules.h"
#include "scan/rules_preview.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qvn {
namespace {

using ::testing::ElementsAre;

class RulesPreviewTest : public ::testing::Test {
  protected:
    // The project file is only named, not written: its name is needed for the origin shown with
    // each rule, such as "site.qvn [exclude]:1:.git/".
    RulesPreviewTest()
    {
        settings.localFolder = dir.makeFolder("site");
        settings.projectPath = dir.file("site.qvn");
        for (const char* file :
             {".git/HEAD", ".git/objects/ab/cdef", "index.htm", "notes.bak", "src/.qvnignore", "src/a.tmp",
              "src/keep.tmp", "src/b.htm", "uploads/photo.jpg"})
            dir.writeFile(std::string("site/") + file, "x");
        // Replaces the "x" written above with real rules. The second line takes keep.tmp back out
        // of what *.tmp excludes, so it must come after it.
        dir.writeFile("site/src/.qvnignore", "*.tmp\n!keep.tmp\n");
    }

    test::TempDir dir;
    ProjectSettings settings;
    // A stop request that is never made, for previews that should run to their end.
    const std::function<bool()> never = [] { return false; };
};

TEST_F(RulesPreviewTest, TellsWhatIsExcludedByWhichRuleAndNeverLooksIntoAnExcludedFolder)
{
    settings.excludePatterns = PatternListValue({".git/", "*.bak"});
    const RulesPreview preview = PreviewRules(settings, {}, never);
    EXPECT_TRUE(preview.complete);
    // The order counts too. The .git folder stands for all its content, so neither HEAD nor
    // objects is listed, and the number in each origin is the rule's place in its own list.
    EXPECT_THAT(preview.excluded, ElementsAre(RuledPath{".git", true, "site.qvn [exclude]:1:.git/"},
                                              RuledPath{"notes.bak", false, "site.qvn [exclude]:2:*.bak"},
                                              RuledPath{"src\\a.tmp", false, "src/.qvnignore:1:*.tmp"}));
    EXPECT_TRUE(preview.protectedPaths.empty());
}

// What the server holds and the local folder lacks is known only from the entries.
TEST_F(RulesPreviewTest, ProtectsTheEntriesAndTheLocalPathsThePatternsName)
{
    settings.protectPatterns = PatternListValue({"/uploads/", ".htaccess"});
    // The .htaccess entry has no local file, index.htm matches no pattern and is left out, and
    // uploads, known both as an entry and on the disk, must appear once.
    const RulesPreview preview =
        PreviewRules(settings, {{".htaccess", false}, {"index.htm", false}, {"uploads", true}}, never);
    EXPECT_THAT(preview.protectedPaths,
                ElementsAre(RuledPath{".htaccess", false, "site.qvn [protect]:2:.htaccess"},
                            RuledPath{"uploads", true, "site.qvn [protect]:1:/uploads/"},
                            RuledPath{"uploads\\photo.jpg", false, "site.qvn [protect]:1:/uploads/"}));
}

TEST_F(RulesPreviewTest, AStopRequestEndsItIncomplete)
{
    settings.excludePatterns = "*.bak";
    int asked = 0;
    // The first question is answered no (1 > 1) and the second yes (2 > 1); a count of 2 shows
    // that nothing is asked after the yes.
    const RulesPreview preview = PreviewRules(settings, {}, [&asked] { return ++asked > 1; });
    EXPECT_FALSE(preview.complete);
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace qvn
