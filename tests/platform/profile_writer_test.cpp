/*
 * Writes one key into profile files and compares the whole file byte for byte, so that a change
 * anywhere else is caught. WriteProfileString edits the first section of the given name, the one
 * ReadProfileString looks in, and adds the key, section or file that is missing. The table cases
 * then read the value back, which ties writer and reader together.
 */
#include "platform/profile_reader.h"
#include "platform/profile_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

struct WriteCase {
    std::string name;
    std::string before;
    std::string after;
};

TEST(ProfileWriterTest, ChangesOnlyTheKeyOrAddsItToItsSection)
{
    // The whole line is written anew: "  LANGSELECTED = 0 " becomes "langSelected=1", with the
    // caller's spelling and no blanks. A new key goes before the blank line that ends its section.
    const WriteCase cases[] = {
        {"replaces the value, keeps every other byte",
         "[language]\r\napp=Quorvane\r\n  LANGSELECTED = 0 "
         "\r\nlang0=English\r\n\r\n[English.main]\r\n0=&Project\r\n",
         "[language]\r\napp=Quorvane\r\nlangSelected=1\r\nlang0=English\r\n\r\n[English.main]\r\n0=&"
         "Project\r\n"},
        {"only the first of two keys", "[language]\nlangSelected=0\nlangSelected=5\n",
         "[language]\nlangSelected=1\nlangSelected=5\n"},
        {"adds after the section's last line, in the file's line ends",
         "[language]\r\napp=Quorvane\r\n\r\n[Deutsch.main]\r\nlangSelected=7\r\n",
         "[language]\r\napp=Quorvane\r\nlangSelected=1\r\n\r\n[Deutsch.main]\r\nlangSelected=7\r\n"},
        {"adds with LF line ends", "[language]\napp=Quorvane\n[x]\n",
         "[language]\napp=Quorvane\nlangSelected=1\n[x]\n"},
        {"a key only in a repeated section goes into the first",
         "[language]\napp=Quorvane\n[other]\n[Language]\nlangSelected=4\n",
         "[language]\napp=Quorvane\nlangSelected=1\n[other]\n[Language]\nlangSelected=4\n"},
        {"adds to a section at the end of a file without a final line end", "[language]\r\napp=Quorvane",
         "[language]\r\napp=Quorvane\r\nlangSelected=1\r\n"},
        {"adds the missing section at the end", "[English.main]\n0=&Project",
         "[English.main]\n0=&Project\n[language]\nlangSelected=1\n"},
        {"keeps the byte order mark", "\xEF\xBB\xBF[language]\r\nlangSelected=0\r\n",
         "\xEF\xBB\xBF[language]\r\nlangSelected=1\r\n"},
        {"keeps Windows-1252 bytes elsewhere",
         "[language]\r\nlangSelected=0\r\n[Fran\xE7"
         "ais.main]\r\n0=&Projet\r\n",
         "[language]\r\nlangSelected=1\r\n[Fran\xE7"
         "ais.main]\r\n0=&Projet\r\n"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.writeFile("qvn.lng", c.before);
        EXPECT_TRUE(WriteProfileString("language", "langSelected", "1", path)) << c.name;
        EXPECT_EQ(test::ReadWholeFile(path), c.after) << c.name;
        // This holds even where a later key or section still has 5 or 4, because the first match
        // counts for the reader too.
        EXPECT_EQ(ReadProfileString("language", "langSelected", 64, path), "1") << c.name;
    }
}

TEST(ProfileWriterTest, CreatesAMissingFileAndReportsAnUnwritableOne)
{
    test::TempDir dir;
    EXPECT_TRUE(WriteProfileString("language", "langSelected", "2", dir.file("new.lng")));
    // With no lines to take the line end from, a new file gets CRLF.
    EXPECT_EQ(test::ReadWholeFile(dir.file("new.lng")), "[language]\r\nlangSelected=2\r\n");
    // Missing folders are not created on the way, so the write fails.
    EXPECT_FALSE(WriteProfileString("language", "langSelected", "2", dir.file("no/folder/qvn.lng")));
}

} // namespace
} // namespace qvn
