// quorvane --check-rules: which rule of which file excludes or protects a path, as git
// check-ignore -v tells it.
#include "cli/rules_check.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

// Builds a site with two ignore files and a project file holding exclude and protect lists, passes
// nine paths to RunRulesCheck in one call and compares the whole printed text. The output goes to
// a temporary FILE, so it can be read back as one string. Each path gets a line on exclusion, and
// the two protected ones a second line below it. The last calls cover the statuses other than 0.
TEST(RulesCheck, TellsForEachPathTheRuleAndItsFile)
{
    const TempDir dir;
    const std::string site = dir.makeFolder("site");
    dir.writeFile("site/.qvnignore", "# build output\n*.map\n!keep.map\n");
    dir.writeFile("site/blog/.qvnignore", "drafts/\n");
    dir.makeFolder("site/blog/drafts");
    // For the project's lists the number is the place in the list instead: *.bak is second in
    // exclude=, hence [exclude]:2.
    dir.writeFile("site.qvn", "[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nlocal=" + site +
                                  "\r\nremote=/www/\r\ncount=-1\r\ntolowercase=0\r\nexclude=.git/ *.bak\r\n"
                                  "protect=uploads/ .htaccess\r\n[files]\r\n");
    TestWorkspace workspace;
    std::FILE* out = std::tmpfile();
    const int status =
        RunRulesCheck(workspace.ws, dir.file("site.qvn"),
                      {"css/site.css.map", "keep.map", "blog/drafts", "blog/drafts/a.html", ".git/HEAD",
                       "old.bak", "uploads/photo.jpg", "index.html", site + "/.htaccess"},
                      out);
    std::rewind(out);
    std::string printed;
    // c is an int so that EOF stays apart from every byte value.
    for (int c; (c = std::fgetc(out)) != EOF;)
        printed += static_cast<char>(c);
    std::fclose(out);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, "excluded .qvnignore:2:*.map\tcss/site.css.map\n"
                       "included .qvnignore:3:!keep.map\tkeep.map\n"
                       "excluded blog/.qvnignore:1:drafts/\tblog/drafts\n"
                       "excluded blog/.qvnignore:1:drafts/\tblog/drafts/a.html\n"
                       "excluded site.qvn [exclude]:1:.git/\t.git/HEAD\n"
                       "excluded site.qvn [exclude]:2:*.bak\told.bak\n"
                       "not excluded\tuploads/photo.jpg\n"
                       "protected site.qvn [protect]:1:uploads/\tuploads/photo.jpg\n"
                       "not excluded\tindex.html\n"
                       "not excluded\t" +
                           site + "/.htaccess\n" + "protected site.qvn [protect]:2:.htaccess\t" + site +
                           "/.htaccess\n");

    // Nothing excluded nor protected: 1, as git check-ignore; a path outside the folder: 2.
    EXPECT_EQ(RunRulesCheck(workspace.ws, dir.file("site.qvn"), {"index.html"}, stdout), 1);
    EXPECT_EQ(RunRulesCheck(workspace.ws, dir.file("site.qvn"), {"/etc/passwd"}, stdout), 2);
    EXPECT_EQ(RunRulesCheck(workspace.ws, dir.file("missing.qvn"), {"index.html"}, stdout), 2);
}

} // namespace
} // namespace qvn::test
