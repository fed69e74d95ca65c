#include "publish/remote_listing.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(FindInListing, UnixAndDosLinesGiveKindAndSize)
{
    const std::vector<std::string> listing = {
        "total 12",
        "drwxr-xr-x    2 ftp      ftp          4096 Dec 22 09:00 css",
        "-rw-r--r--    1 ftp      ftp           202 Dec 22 09:00 index.html",
        "-rw-r--r--    1 ftp      ftp             7 Dec 22 09:00 two  blanks.txt",
        "lrwxrwxrwx    1 ftp      ftp             9 Dec 22 09:00 latest -> index.html",
        "12-22-26  09:00AM       <DIR>          images",
        "12-22-26  09:00AM                  512 logo.gif",
        "-rw-r--r-- 1 short line",
        "12-22-26  09:00AM       <DIR>   ",
    };
    const struct {
        const char* name;
        RemoteKind kind;
        std::int64_t size;
    } cases[] = {
        {"css", RemoteKind::Folder, -1},          {"index.html", RemoteKind::File, 202},
        {"two  blanks.txt", RemoteKind::File, 7}, {"latest", RemoteKind::File, 9},
        {"images", RemoteKind::Folder, -1},       {"logo.gif", RemoteKind::File, 512},
        {"index", RemoteKind::Missing, -1},       {"line", RemoteKind::Missing, -1},
        {"12", RemoteKind::Missing, -1},
    };
    for (const auto& c : cases) {
        const ListedName found = FindInListing(listing, c.name);
        EXPECT_EQ(found.kind, c.kind) << c.name;
        EXPECT_EQ(found.size, c.size) << c.name;
    }
}

TEST(LastNamePart, TheNameAListingShows)
{
    EXPECT_EQ(LastNamePart("www/a/b.txt"), "b.txt");
    EXPECT_EQ(LastNamePart("b.txt"), "b.txt");
    EXPECT_EQ(LastNamePart("/abs/"), "");
}

} // namespace
} // namespace qvn
