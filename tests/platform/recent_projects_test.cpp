/*
 * Checks edits of the recent-projects list, then writes one list to a folder and reads it back.
 */
#include "platform/recent_projects.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

using Paths = std::vector<std::string>;

TEST(RecentProjects, NewestFirstOnceAndAtMostEight)
{
    Paths paths;
    for (int i = 1; i <= 10; ++i)
        paths = WithRecentProject(paths, "/p/" + std::to_string(i) + ".qvn");
    EXPECT_EQ(paths, (Paths{"/p/10.qvn", "/p/9.qvn", "/p/8.qvn", "/p/7.qvn", "/p/6.qvn", "/p/5.qvn",
                            "/p/4.qvn", "/p/3.qvn"}));
    // The path is already in the full list, so it moves from fifth place to the front: 8 entries
    // stay 8, and taking it out leaves 7.
    paths = WithRecentProject(paths, "/p/6.qvn");
    EXPECT_EQ(paths.front(), "/p/6.qvn");
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/p/6.qvn"), 1);
    EXPECT_EQ(paths.size(), 8u);
    EXPECT_EQ(WithoutRecentProject(paths, "/p/6.qvn").size(), 7u);
}

TEST(RecentProjects, KeptListReadsBackWithoutWhatNoLineCanHold)
{
    test::TempDir dir;
    const std::string folder = dir.file("config/quorvane");
    EXPECT_TRUE(ReadRecentProjects(folder).empty()) << "nothing kept yet";
    const Paths kept = {"/home/me/sites/bäckerei.qvn", "/srv/a=b/shop.qvn", "relative.qvn"};
    Paths written = kept;
    // A path with a line break goes in second, so equality with kept shows that it alone is
    // dropped and its neighbours keep their order.
    written.insert(written.begin() + 1, "/bad\r\nname.qvn");
    const WithReason<> done = WriteRecentProjects(written, folder);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(ReadRecentProjects(folder), kept);
}

} // namespace
} // namespace qvn
