/*
 * Reads INI text in three ways and expects the same values from each: ReadProfileString takes the
 * path at every call, ProfileFile::Load reads a file once and ProfileFile::Parse takes the bytes.
 * A table of awkward files feeds one loop that tries every lookup on all three. Names of sections
 * and keys match without regard to case, and the first match counts. A missing key, section or
 * file gives an empty string, so a caller cannot tell it from an empty value.
 */
#include "platform/profile_reader.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qvn {
namespace {

// One question to a profile and its answer. capacity leaves one place unused, so a value has at
// most capacity - 1 characters, not bytes; expected is UTF-8 whatever encoding the file's bytes
// had.
struct Lookup {
    std::string section, key;
    std::int32_t capacity;
    std::string expected;
};

struct ProfileCase {
    std::string name;
    std::string bytes;
    std::vector<Lookup> lookups;
};

// Longer than the 4095 characters that a capacity of 4096 allows, so the cut becomes visible.
const std::string kLongValue(5000, 'v');

std::vector<ProfileCase> TrickyFiles()
{
    // With capacity 4, "ab cd" is cut to "ab " and then trimmed to "ab". With capacity 3,
    // "M\xFCller" gives two characters that take three bytes, as \xFC becomes two bytes in UTF-8.
    // Capacities of 1, 0 and below leave no room and give an empty string.
    return {
        {"blanks around key and value",
         "[General]\r\nServer = abc \r\n",
         {{"general", "server", 4096, "abc"}, {"GENERAL", "SERVER", 4096, "abc"}}},
        {"a key in two sections",
         "[a]\nkey=1\n[b]\nkey=2\n",
         {{"a", "key", 64, "1"}, {"b", "key", 64, "2"}, {"c", "key", 64, ""}}},
        {"a repeated section is not read",
         "[a]\nx=1\n[b]\ny=2\n[A]\nx=3\nz=4\n",
         {{"a", "x", 64, "1"}, {"a", "z", 64, ""}, {"b", "y", 64, "2"}}},
        {"the first of two keys counts", "[s]\nk=first\nK=second\n", {{"s", "k", 64, "first"}}},
        {"tabs, blanks inside brackets and inside the value",
         "  [ s ]  \n\t key \t=\t value with  inner  blanks \t\n",
         {{"s", "key", 64, "value with  inner  blanks"}}},
        {"empty and absent keys",
         "[s]\nempty=\nblank=   \n",
         {{"s", "empty", 64, ""}, {"s", "blank", 64, ""}, {"s", "absent", 64, ""}, {"t", "empty", 64, ""}}},
        {"values cut at capacity - 1 characters",
         "[s]\nlong=" + kLongValue + "\nwords=ab cd\nwide=\xC3\xA4\xC3\xA4\xC3\xA4\n",
         {{"s", "long", 4096, kLongValue.substr(0, 4095)},
          {"s", "words", 4, "ab"}, // the cut leaves a blank at the end, which goes too
          {"s", "wide", 3, "\xC3\xA4\xC3\xA4"},
          {"s", "words", 1, ""},
          {"s", "words", 0, ""},
          {"s", "words", -5, ""}}},
        {"comments, stray lines and keys outside any section",
         "orphan=1\n; nr=status;sizeH\n[s]\n;k=commented\nk=real\ngarbage line\n=novalue\n[broken\n",
         {{"s", "k", 64, "real"}, {"s", ";k", 64, ""}, {"s", "orphan", 64, ""}, {"", "orphan", 64, ""}}},
        {"equals signs and brackets in values, text after the section head",
         "[files] trailing words\r\n0=1;0;12;3;4;FF;a=b [c].htm\r\nk=[x]\r\n",
         {{"files", "0", 4096, "1;0;12;3;4;FF;a=b [c].htm"}, {"files", "k", 64, "[x]"}}},
        {"mixed line ends and no line end at the end",
         "[s]\r\nk=v\nlast=x",
         {{"s", "k", 64, "v"}, {"s", "last", 64, "x"}}},
        {"Windows-1252 text counted in characters",
         "[s]\r\nname=M\xFCller\r\n",
         {{"s", "name", 64, "M\xC3\xBCller"}, {"s", "name", 3, "M\xC3\xBC"}}},
        {"a byte order mark before the first section",
         "\xEF\xBB\xBF[language]\r\napp=Quorvane\r\n",
         {{"language", "app", 64, "Quorvane"}}},
        {"empty file", "", {{"s", "k", 64, ""}}},
    };
}

TEST(ProfileReaderTest, BothFormsGiveTheSameAnswerForEveryKey)
{
    test::TempDir dir;
    for (const ProfileCase& c : TrickyFiles()) {
        // Every case overwrites the same case.ini, so an answer that ReadProfileString kept from
        // the case before under this path would show up as wrong.
        const std::string path = dir.writeFile("case.ini", c.bytes);
        const ProfileFile loaded = ProfileFile::Load(path);
        const ProfileFile parsed = ProfileFile::Parse(c.bytes);
        for (const Lookup& l : c.lookups) {
            const std::string where =
                c.name + ": [" + l.section + "] " + l.key + " / " + std::to_string(l.capacity);
            EXPECT_EQ(ReadProfileString(l.section, l.key, l.capacity, path), l.expected) << where;
            EXPECT_EQ(loaded.value(l.section, l.key, l.capacity), l.expected) << where;
            EXPECT_EQ(parsed.value(l.section, l.key, l.capacity), l.expected) << where;
        }
    }
}

TEST(ProfileReaderTest, MissingFileReadsAsEmpty)
{
    test::TempDir dir;
    EXPECT_EQ(ReadProfileString("general", "server", 4096, dir.file("missing.qvn")), "");
    EXPECT_EQ(ReadProfileString("general", "server", 4096, ""), "");
    EXPECT_EQ(ProfileFile::Load(dir.file("missing.qvn")).value("general", "server", 4096), "");
    // A folder cannot be read as a file either.
    EXPECT_EQ(ReadProfileString("general", "server", 4096, dir.path()), "");
}

TEST(ProfileReaderTest, ParsedFileNeedsNoFurtherReading)
{
    test::TempDir dir;
    const std::string path =
        dir.writeFile("site.qvn", "[general]\r\nserver=ftp.example.org\r\n[files]\r\n0=x\r\n");
    const ProfileFile file = ProfileFile::Load(path);
    // With the file gone, the values can come only from what Load kept in memory.
    std::filesystem::remove(path);
    EXPECT_EQ(file.value("general", "server", 4096), "ftp.example.org");
    EXPECT_EQ(file.value("files", "0", 4096), "x");
}

TEST(ProfileReaderTest, StoredPathsMayUseBackslashes)
{
    test::TempDir dir;
    dir.writeFile("web/site.qvn", "[general]\nlocal=C:\\web\n");
    // The "\" in the path is taken as a separator, while the "\" in the value comes back
    // unchanged.
    EXPECT_EQ(ReadProfileString("general", "local", 4096, dir.path() + "\\web\\site.qvn"), "C:\\web");
}

} // namespace
} // namespace qvn
