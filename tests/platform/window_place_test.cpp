/*
 * Writes window places to a folder and reads them back, then tries damaged files and the default
 * folder.
 */
#include "platform/window_place.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qvn {
namespace {

TEST(WindowPlace, KeptPlaceReadsBackAndTheFolderIsMadePrivate)
{
    test::TempDir dir;
    const std::string folder = dir.file("config/quorvane");
    EXPECT_FALSE(ReadWindowPlace(folder)) << "nothing kept yet";
    for (const WindowPlace place :
         {WindowPlace{10, -20, 800, 600, false}, WindowPlace{0, 0, 1024, 700, true}}) {
        // The second round writes over the first, so its read shows that the old place is gone.
        const WithReason<> written = WriteWindowPlace(place, folder);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(ReadWindowPlace(folder), place);
    }
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(WindowPlace, DamagedFileGivesNoPlace)
{
    test::TempDir dir;
    // In turn: a width of zero, no height, a left that is no number, a width beyond 32 bits, and
    // no section at all; one bad value voids the whole place.
    for (const char* text :
         {"[window]\r\nleft=1\r\ntop=2\r\nwidth=0\r\nheight=5\r\n",
          "[window]\r\nleft=1\r\ntop=2\r\nwidth=300\r\n",
          "[window]\r\nleft=x\r\ntop=2\r\nwidth=300\r\nheight=200\r\n",
          "[window]\r\nleft=1\r\ntop=2\r\nwidth=99999999999\r\nheight=200\r\n", "\x01\x02garbage"}) {
        dir.writeFile("window.ini", text);
        EXPECT_FALSE(ReadWindowPlace(dir.path())) << text;
    }
}

TEST(WindowPlace, FollowsXdgConfigHome)
{
    test::TempDir dir;
    const test::ScopedEnvironment configHome("XDG_CONFIG_HOME", dir.path());
    // Without a folder argument the place goes to quorvane under XDG_CONFIG_HOME, so the variable
    // must be set first.
    const WithReason<> written = WriteWindowPlace({5, 6, 700, 500, false});
    EXPECT_TRUE(written) << written.error();
    EXPECT_EQ(ReadWindowPlace(dir.path() + "/quorvane"), (WindowPlace{5, 6, 700, 500, false}));
}

} // namespace
} // namespace qvn
