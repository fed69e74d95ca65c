#include "file_crc.h"
#include "scan/crc32.h"
#include "scan/ordered_looks.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qvn {
namespace {

// More items than the threads are asked for at a time, a third of them not chosen, and runs of
// unchosen ones longer than a window: each chosen item gets the look at its own file, in order,
// on one thread and on several; every item is decided once.
TEST(OrderedLooks, GivesEachChosenItemTheLookAtItsOwnFileOnOneThreadOrMany)
{
    test::TempDir dir;
    test::TestWorkspace tw;
    const SiteBoundary boundary(dir.path(), false, {});
    constexpr std::size_t kItems = 4000;
    const auto isChosen = [](std::size_t i) { return i % 3 != 0 && (i < 2000 || i > 3200); };
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < kItems; ++i)
        paths.push_back(dir.writeFile("f" + std::to_string(i), std::string(i % 50, 'x')));
    for (const int threads : {1, 4}) {
        std::vector<int> decided(kItems);
        OrderedLooks looks(tw.ws, boundary, threads, kItems, [&](std::size_t i, std::string& path) {
            ++decided[i];
            path = paths[i];
            return isChosen(i);
        });
        for (std::size_t i = 0; i < kItems; ++i) {
            const std::optional<FileLook> look = looks.look(i);
            ASSERT_EQ(look.has_value(), isChosen(i)) << threads << " threads, item " << i;
            if (look) {
                EXPECT_EQ(look->facts.size, static_cast<std::int64_t>(i % 50)) << i;
                EXPECT_EQ(look->crc, test::CrcOfFile(paths[i])) << i;
            }
        }
        EXPECT_EQ(std::ranges::count(decided, 1), static_cast<long>(kItems)) << threads << " threads";
    }
}

} // namespace
} // namespace qvn
