/*
 * Checks how the text an FTP server sends about its files becomes names, kinds, sizes and times.
 * Single lines in Unix, DOS and MLSD form are parsed into an optional item; a search by name runs
 * over a whole listing, and two reply readers accept an answer only if it describes exactly the
 * one file asked for. A size or time that is not known is -1, and a line that describes no item
 * gives nothing. Expected times are built with UtcSeconds, which has a test of its own against
 * fixed numbers.
 */
#include "publish/remote_listing.h"

#include <gtest/gtest.h>
#include <optional>

namespace qvn {
namespace {

TEST(FindInListing, UnixAndDosLinesGiveKindAndSize)
{
    // Both styles are mixed with lines that hold no item: the total, a Unix line with too few
    // fields and a DOS folder line whose name is blank. None of them may stop the search or match
    // by accident.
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
    // Names must match whole: "index" is just the start of index.html, "line" ends the short line
    // and "12" ends the total. The two blanks in "two  blanks.txt" must survive. A link is found
    // under the name before the arrow, as a file with the link's own size 9, while a folder's 4096
    // is dropped for -1.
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

TEST(ParseListingLine, ItemsWithSizesAndTimes)
{
    // 2026-12-26 03:00 UTC: a date without a year more than a day ahead (a server clock or zone off)
    // lies in 2025.
    const std::int64_t now = UtcSeconds(2026, 12, 26, 3, 0, 0);
    const struct {
        const char* line;
        const char* name; // nullptr: no item
        RemoteKind kind;
        std::int64_t size;
        std::int64_t modified;
    } cases[] = {
        {"-rw-r--r--    1 1000     1000          202 Dec 22 09:00 index.html", "index.html", RemoteKind::File,
         202, UtcSeconds(2026, 12, 22, 9, 0, 0)},
        {"-rw-r--r--    1 ftp ftp 7 Dec 27 01:00 ahead.txt", "ahead.txt", RemoteKind::File, 7,
         UtcSeconds(2026, 12, 27, 1, 0, 0)},
        {"-rw-r--r--    1 ftp ftp 7 Dec 28 09:00 last-year.txt", "last-year.txt", RemoteKind::File, 7,
         UtcSeconds(2025, 12, 28, 9, 0, 0)},
        {"-rw-r--r--    1 ftp ftp 5000000000 Mar  1  2019 big.iso", "big.iso", RemoteKind::File, 5000000000,
         UtcSeconds(2019, 3, 1, 0, 0, 0)},
        {"drwxr-xr-x    2 ftp ftp 4096 Jan 05 10:30 css", "css", RemoteKind::Folder, -1,
         UtcSeconds(2026, 1, 5, 10, 30, 0)},
        {"-rw-r--r--    1 ftp ftp 12 Dec 22 09:00 .htaccess", ".htaccess", RemoteKind::File, 12,
         UtcSeconds(2026, 12, 22, 9, 0, 0)},
        {"-rw-r--r--    1 ftp ftp 3 Dec 22 09:00  lead and trail ", " lead and trail ", RemoteKind::File, 3,
         UtcSeconds(2026, 12, 22, 9, 0, 0)},
        {"lrwxrwxrwx    1 ftp ftp 9 Dec 22 09:00 latest -> index.html", "latest", RemoteKind::File, 9,
         UtcSeconds(2026, 12, 22, 9, 0, 0)},
        {"-rw-r--r--    1 ftp ftp 3 Foo 22 09:00 odd-date", "odd-date", RemoteKind::File, 3, -1},
        {"12-22-26  09:00PM                  512 logo.gif", "logo.gif", RemoteKind::File, 512,
         UtcSeconds(2026, 12, 22, 21, 0, 0)},
        {"01-02-1999  12:05AM       <DIR>          old", "old", RemoteKind::Folder, -1,
         UtcSeconds(1999, 1, 2, 0, 5, 0)},
        {"drwxr-xr-x    2 ftp ftp 4096 Dec 22 09:00 .", nullptr, RemoteKind::Folder, -1, -1},
        {"drwxr-xr-x    2 ftp ftp 4096 Dec 22 09:00 ..", nullptr, RemoteKind::Folder, -1, -1},
        {"total 12", nullptr, RemoteKind::File, -1, -1},
        {"-rw-r--r--    1 ftp ftp 3 Dec 22 09:00", nullptr, RemoteKind::File, -1, -1},
    };
    for (const auto& c : cases) {
        const std::optional<RemoteItem> item = ParseListingLine(c.line, now);
        // A null name marks a line that must give no item; the kind, size and time in such a row
        // are fillers and are not compared.
        ASSERT_EQ(item.has_value(), c.name != nullptr) << c.line;
        if (!item)
            continue;
        EXPECT_EQ(item->name, c.name) << c.line;
        EXPECT_EQ(item->kind, c.kind) << c.line;
        EXPECT_EQ(item->size, c.size) << c.line;
        EXPECT_EQ(item->modified, c.modified) << c.line;
    }
}

TEST(ParseMlsdLine, FactsInAnyOrderAndCase)
{
    // The first blank ends the facts, so a semicolon or a second blank after it belongs to the
    // name. Fact names and values are read in either case, a fraction of a second is dropped and
    // facts such as UNIX.mode are skipped. A link counts as a file. The entries for the folder
    // itself and its parent (cdir, pdir), a line without a type and one without a name give no
    // item.
    const struct {
        const char* line;
        const char* name; // nullptr: no item
        RemoteKind kind;
        std::int64_t size;
        std::int64_t modified;
    } cases[] = {
        {"type=file;size=202;modify=20261222090000; index.html", "index.html", RemoteKind::File, 202,
         UtcSeconds(2026, 12, 22, 9, 0, 0)},
        {"Modify=20261222090000.123;Size=5000000000;Type=File;UNIX.mode=0644; big iso", "big iso",
         RemoteKind::File, 5000000000, UtcSeconds(2026, 12, 22, 9, 0, 0)},
        {"type=dir;sizd=4096;modify=20260105103000; css", "css", RemoteKind::Folder, -1,
         UtcSeconds(2026, 1, 5, 10, 30, 0)},
        {"type=OS.unix=slink:/x;size=9; link", "link", RemoteKind::File, 9, -1},
        {"type=file;size=1; name with ; semicolon", "name with ; semicolon", RemoteKind::File, 1, -1},
        {"type=file;size=1;  leading blank", " leading blank", RemoteKind::File, 1, -1},
        {"type=cdir;modify=20261222090000; /www", nullptr, RemoteKind::Folder, -1, -1},
        {"type=pdir;modify=20261222090000; ..", nullptr, RemoteKind::Folder, -1, -1},
        {"size=3; untyped", nullptr, RemoteKind::File, -1, -1},
        {"type=file;size=3;", nullptr, RemoteKind::File, -1, -1},
    };
    for (const auto& c : cases) {
        // No current time is passed here, unlike for ParseListingLine, because a modify fact
        // carries its full year.
        const std::optional<RemoteItem> item = ParseMlsdLine(c.line);
        ASSERT_EQ(item.has_value(), c.name != nullptr) << c.line;
        if (!item)
            continue;
        EXPECT_EQ(item->name, c.name) << c.line;
        EXPECT_EQ(item->kind, c.kind) << c.line;
        EXPECT_EQ(item->size, c.size) << c.line;
        EXPECT_EQ(item->modified, c.modified) << c.line;
    }
}

TEST(UtcSeconds, CalendarTimesAndImpossibleDates)
{
    // The last valid case is 2 to the power of 31, one more than a signed 32-bit number holds.
    // Month 13, April 31 and hour 24 must give -1 and not roll over into the next year, month or
    // day.
    EXPECT_EQ(UtcSeconds(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(UtcSeconds(2000, 2, 29, 12, 0, 0), 951825600);
    EXPECT_EQ(UtcSeconds(2038, 1, 19, 3, 14, 8), 2147483648LL);
    EXPECT_EQ(UtcSeconds(2026, 13, 1, 0, 0, 0), -1);
    EXPECT_EQ(UtcSeconds(2026, 4, 31, 0, 0, 0), -1);
    EXPECT_EQ(UtcSeconds(2026, 1, 1, 24, 0, 0), -1);
}

TEST(LastNamePart, TheNameAListingShows)
{
    // The name is what follows the last slash: all of it if there is no slash, and nothing if the
    // path ends in one.
    EXPECT_EQ(LastNamePart("www/a/b.txt"), "b.txt");
    EXPECT_EQ(LastNamePart("b.txt"), "b.txt");
    EXPECT_EQ(LastNamePart("/abs/"), "");
}

// One file's answer by name, as servers word it; anything else tells nothing, so the caller lists.
TEST(FileOfReply, OneFileInTheListingsFormOrNothing)
{
    const std::int64_t now = UtcSeconds(2026, 12, 26, 12, 0, 0);
    // The name has a blank in it, so a reader that splits the line at blanks would look for the
    // wrong file.
    const std::string line = "-rw-r--r--    1 0        0               6 Dec 26 09:11 a b.html\r\n";
    struct Case {
        std::string reply;
        bool found;
    };
    // Just the lines between the opening and closing reply lines count, with code 213 or 211 and
    // with or without indentation. Exactly one of them must be a file of the name asked for: none,
    // two, a folder or another name all give nothing, as do the error replies.
    for (const Case& c : std::vector<Case>{
             {"213-Status follows:\r\n" + line + "213 End of status\r\n", true},
             {"211-Status of a b.html:\r\n " + line + "211 End of status\r\n", true},    // indented
             {"213-Status follows:\r\n213 End of status\r\n", false},                    // not there
             {"213-Status follows:\r\n" + line + line + "213 End of status\r\n", false}, // a pattern's
             {"213-Status follows:\r\ndrwxr-xr-x 2 0 0 4096 Dec 26 09:11 a b.html\r\n213 End\r\n", false},
             {"213-Status follows:\r\n-rw-r--r-- 1 0 0 6 Dec 26 09:11 other.html\r\n213 End\r\n", false},
             {"550 No such file or directory.\r\n", false},
             {"502 Command not implemented.\r\n", false},
         }) {
        SCOPED_TRACE(c.reply);
        const std::optional<RemoteItem> item = FileOfStatReply(c.reply, "a b.html", now);
        ASSERT_EQ(item.has_value(), c.found);
        if (item) {
            EXPECT_EQ(item->size, 6);
            EXPECT_EQ(item->modified, UtcSeconds(2026, 12, 26, 9, 11, 0));
        }
    }
    // This reply names the file by its full path, while the caller asks with the last part only;
    // the item must come back as "a b.html" without /www/.
    const std::string facts = "type=file;size=12;modify=20261226091100; /www/a b.html\r\n";
    const std::optional<RemoteItem> file =
        FileOfMlstReply("250-Listing /www/a b.html\r\n " + facts + "250 End MLST.\r\n", "a b.html");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->name, "a b.html");
    EXPECT_EQ(file->size, 12);
    EXPECT_EQ(file->modified, UtcSeconds(2026, 12, 26, 9, 11, 0));
    // The last part of the path does match here, but the item is a folder, so there is still no
    // file to return.
    EXPECT_FALSE(FileOfMlstReply("250-x\r\n type=dir;modify=20261226091100; /www\r\n250 End\r\n", "www"));
    EXPECT_FALSE(FileOfMlstReply("550 /www/none.html: No such file or directory.\r\n", "none.html"));
}

} // namespace
} // namespace qvn
