/*
 * Checks that ReadProject builds the same file table from a project file as a plain reference
 * built on ProfileFile does. The fixture writes bytes to site.qvn, reads them into the workspace,
 * and compares its table with the one EntriesByProfileLookup derives from the same bytes, both
 * turned into text by Shown. A file that does not open is not compared, so the tests also check
 * that files open. Input grows from small handmade cases through 2000 randomly mangled files to
 * sections of tens of thousands of lines.
 */
#include "platform/profile_reader.h"
#include "platform/system_info.h"
#include "project/entry_line.h"
#include "project/project_file.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <set>
#include <sstream>

namespace qvn {
namespace {

// Prints entries in table order, so a wrong order fails the comparison just as a wrong value does.
// The brackets keep blanks at the ends of a name visible.
std::string Shown(const FileTable& table)
{
    std::ostringstream out;
    for (std::int32_t i = 0; i < table.count(); ++i) {
        const FileEntry& e = table.entries[i];
        out << static_cast<int>(e.status) << (e.folder ? " folder " : " ") << e.size << " " << e.writeTime
            << " " << e.crc32 << " [" << e.fileName << "]\n";
    }
    return out.str();
}

// The [files] section as the general profile reader reads it: every number that names a line
// anywhere in the file (in its plain spelling, up to the count), ascending, looked up under
// [files] with its server stamp and its mark of a new entry where the file holds any; the table
// then sorted by name.
FileTable EntriesByProfileLookup(const std::string& bytes)
{
    const ProfileFile file = ProfileFile::Parse(bytes);
    const std::string version = file.value("general", "version", 4096);
    // A version other than these two, an absent one included, means the older layout.
    const bool olderLayout = version != ProgramVersion() && version != "7.0.6";
    const std::string countText = file.value("general", "count", 4096);
    // Without a readable count no number is too high, so the limit starts at the largest 32-bit
    // value.
    std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    std::int32_t count = 0;
    const auto [countEnd, countError] =
        std::from_chars(countText.data(), countText.data() + countText.size(), count);
    // The whole text has to be a number: count=x or count=12x sets no limit.
    if (!countText.empty() && countError == std::errc() && countEnd == countText.data() + countText.size())
        highest = count;
    std::set<std::int32_t> numbers;
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        const ProfileLine parsed = ClassifyProfileLine(line);
        // from_chars leaves the -1 in place when the name does not start with a number or the
        // number does not fit 32 bits, so both are refused below.
        std::int32_t number = -1;
        const std::string_view name = parsed.name;
        std::from_chars(name.data(), name.data() + name.size(), number);
        // Spelling the number back refuses 01 and -0, which parse as 1 and 0, and also 0.server,
        // where parsing stops at the dot. The section is not checked here; a number seen only in
        // another section finds no entry line under [files].
        if (parsed.kind == ProfileLine::Kind::Key && number >= 0 && number <= highest &&
            std::to_string(number) == name)
            numbers.insert(number);
    }
    // The search is for this exact spelling anywhere in the file. One such key turns on the lookup
    // for all entries; a file whose only stamp key is written "0.server =" has none looked up.
    const bool withStamps = bytes.find(".server=") != std::string::npos;
    const bool withNew = bytes.find(".new=") != std::string::npos;
    FileTable table;
    ClearTable(table);
    for (const std::int32_t number : numbers) {
        FileEntry entry;
        const std::string value = file.wholeValue("files", std::to_string(number));
        if (!(olderLayout ? ParseOlderEntryLine(value, entry) : ParseEntryLine(value, entry)))
            continue;
        // An unreadable stamp does not cost the entry its place: the result is not looked at.
        if (withStamps)
            ParseServerStamp(file.wholeValue("files", ServerStampKey(number)), entry.serverStamp);
        entry.neverUploaded = withNew && file.wholeValue("files", NewEntryKey(number)) == "1";
        AddEntry(table, entry);
    }
    SortEntriesByName(table);
    return table;
}

struct EntrySection : testing::Test {
    // Whether the file opened; when it did, its table must be the profile reader's.
    bool ExpectTableOfProfileLookup(const std::string& bytes, const std::string& what)
    {
        ws.settings.projectPath = folder.writeFile("site.qvn", bytes);
        if (!ReadProject(ws))
            return false;
        EXPECT_EQ(Shown(ws.table), Shown(EntriesByProfileLookup(bytes))) << what;
        return true;
    }

    test::TempDir config;
    test::ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.path()};
    test::TempDir folder;
    test::TestWorkspace t;
    Workspace& ws = t.ws;
};

// Version 7.0.6 keeps these files out of the older layout. The count names the highest number, so
// 9 is still read and 10 is not.
const std::string kHead = "[general]\r\nversion=7.0.6\r\ncount=9\r\n";

TEST_F(EntrySection, ReadsHandMadeFilesAsTheProfileReaderDoes)
{
    const std::string a = "0=0;0;1;0;0;FF;a.htm\r\n";
    const std::string b = "1=0;0;2;0;0;FF;b.htm\r\n";
    const std::string c = "2=0;0;3;0;0;FF;c.htm\r\n";
    struct Case {
        const char* what;
        std::string text;
    };
    for (const Case& k : {
             Case{"in order", kHead + "[files]\r\n" + a + b + c},
             Case{"out of order", kHead + "[files]\r\n" + c + a + b},
             Case{"a number twice, the first wins",
                  kHead + "[files]\r\n" + a + b + "1=0;0;9;0;0;FF;again.htm\r\n"},
             Case{"the first of a number fails, the second is not taken",
                  kHead + "[files]\r\n" + a + "1=junk\r\n" + b},
             Case{"numbers spelt otherwise",
                  kHead + "[files]\r\n" + a +
                      "01=0;0;1;0;0;FF;zero one.htm\r\n+2=0;0;1;0;0;FF;plus.htm\r\n"
                      "-0=0;0;1;0;0;FF;minus.htm\r\n 3 =0;0;1;0;0;FF;blanks.htm\r\n"},
             Case{"beyond the count", kHead + "[files]\r\n" + a + "10=0;0;1;0;0;FF;ten.htm\r\n"},
             Case{"a number larger than 32 bits",
                  kHead + "[files]\r\n" + a + "4294967296=0;0;1;0;0;FF;big.htm\r\n"},
             Case{"another section ends it", kHead + "[files]\r\n" + a + "[other]\r\n" + b},
             Case{"a head without its bracket is no section", kHead + "[files]\r\n" + a + "[other\r\n" + b},
             Case{"[general] after [files]",
                  "[files]\r\n" + a + b + "[general]\r\nversion=7.0.6\r\ncount=0\r\n"},
             Case{"[files] again, ignored",
                  kHead + "[files]\r\n" + a + "[FILES]\r\n" + b + "[ files ]\r\n" + c},
             Case{"head in any case and with blanks", kHead + " [ Files ] trailing\r\n" + a + b},
             Case{"numbers of other sections", kHead + "1=0;0;1;0;0;FF;general.htm\r\n[files]\r\n" + a},
             Case{"a byte order mark before the head",
                  "\xEF\xBB\xBF[files]\r\n" + a + "[general]\r\nversion=7.0.6\r\n[files]\r\n" + b},
             Case{"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + kHead + "[files]\r\n" + a},
             Case{"Windows-1252", kHead + "[files]\r\n0=0;0;1;0;0;FF;caf\xE9.htm\r\n" + b},
             Case{"UTF-8", kHead + "[files]\r\n0=0;0;1;0;0;FF;caf\xC3\xA9.htm\r\n" + b},
             Case{"plain line feeds and a comment", kHead + "[files]\n; nr=status\n0=0;0;1;0;0;FF;a.htm\n"},
             Case{"the older layout",
                  "[general]\r\ncount=3\r\n[files]\r\n0=1;-1;2003-07-14 18:05:09;FFFFFFFF;pics\r\n"
                  "1=0;7;2003-07-14 18:05:09;1A;pics\\x.gif\r\n"},
             Case{"an empty section", kHead + "[files]\r\n"},
             Case{"stamps behind their entries",
                  kHead + "[files]\r\n" + a + "0.server=10;20\r\n" + b + c + "2.server=-1;-1\r\n"},
             Case{"a stamp twice, in any case",
                  kHead + "[files]\r\n" + a + "0.Server=1;2\r\n0.server=3;4\r\n" + b},
             Case{"a stamp before its entry", kHead + "[files]\r\n0.server=1;2\r\n" + a + b},
             Case{"a stamp far behind its entry", kHead + "[files]\r\n" + a + b + "0.server=1;2\r\n" + c},
             Case{"a stamp far behind, once more",
                  kHead + "[files]\r\n" + a + "0.server=1;2\r\n" + b + "0.server=3;4\r\n" + c},
             Case{"stamps that cannot be read or belong to nothing",
                  kHead + "[files]\r\n" + a + "0.server=x;2\r\n" + b +
                      "01.server=1;2\r\n 2 . server=1;2\r\n" + c + "7.server=1;2\r\n 2.server = 5;6 \r\n"},
             Case{"a stamp of a line that failed", kHead + "[files]\r\n1=junk\r\n1.server=1;2\r\n" + a},
             Case{"stamps beyond the count", "[general]\r\nversion=7.0.6\r\ncount=0\r\n[files]\r\n" + a +
                                                 "0.server=1;2\r\n" + b + "1.server=1;2\r\n"},
             Case{"stamp keys without a stamp written so", kHead + "[files]\r\n" + a + "0.server =1;2\r\n"},
             Case{"marks of new entries", kHead + "[files]\r\n" + a + "0.server=1;2\r\n0.new=1\r\n" + b +
                                              "1.NEW=1\r\n1.new=0\r\n" + c + "2.new= 1\r\n"},
             Case{"marks out of place",
                  kHead + "[files]\r\n0.new=1\r\n" + a + b + "0.new=0\r\n1.new=2\r\n" + c},
             Case{"marks without a mark written so", kHead + "[files]\r\n" + a + "0.new =1\r\n"},
         }) {
        EXPECT_TRUE(ExpectTableOfProfileLookup(k.text, k.what)) << k.what;
    }
}

// Files as a careless hand or a broken copy leaves them: lines moved, doubled, dropped or bent,
// sections and marks added. Each that opens must give the profile reader's table.
TEST_F(EntrySection, ReadsMangledFilesAsTheProfileReaderDoes)
{
    // Ten entries numbered 0 to 9 under a count of 12 leave 10, 11 and 12 free for changed
    // numbers.
    std::vector<std::string> base = {"[general]", "version=7.0.6", "count=12", "[files]",
                                     "; nr=status;sizeH;sizeL;dateH;dateL;crc32;fileName"};
    const std::vector<std::string> names = {"index.htm", "caf\xE9.htm",   "a\\b.htm", "a",          " blank ",
                                            "x;y.htm",   "css\\site.css", "img",      "img\\1.png", "z.htm"};
    // Entry 4 becomes 4=1;0;14;1;2;1A2B; and its name with a blank at both ends. img, the folder
    // part of another name, gets -1 as its high size.
    for (std::size_t i = 0; i < names.size(); ++i)
        base.push_back(std::to_string(i) + "=" + std::to_string(i % 3) + ";" +
                       (names[i] == "img" ? "-1" : "0") + ";" + std::to_string(10 + i) + ";1;2;" +
                       (i % 2 ? "FF" : "1A2B") + ";" + names[i]);
    // These are chosen to collide with the base: second sections, a lower or unreadable count,
    // another version, numbers already in use, and one with a leading zero.
    const std::vector<std::string> pieces = {"[files]",
                                             "[FILES]",
                                             " [files] ",
                                             "[general]",
                                             "[other]",
                                             "[files",
                                             "count=3",
                                             "count=x",
                                             "version=1",
                                             "5=0;0;1;0;0;FF;new.htm",
                                             "05=0;0;1;0;0;FF;padded.htm",
                                             "3=junk",
                                             "",
                                             ";",
                                             "=",
                                             "2=0;-1;4;0;0;FFFFFFFF;folder"};
    // A fixed seed repeats the same rounds on each run with the same library, so a failing file
    // can be met again.
    std::mt19937 random(20261226);
    // size must not be 0, since size - 1 would wrap around.
    const auto pick = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    int opened = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> lines = base;
        const int changes = 1 + static_cast<int>(pick(4));
        for (int change = 0; change < changes; ++change) {
            const std::size_t at = pick(lines.size());
            switch (pick(8)) {
            case 0:
                std::swap(lines[at], lines[pick(lines.size())]);
                break;
            case 1:
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pick(lines.size())), lines[at]);
                break;
            case 2:
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 3:
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), pieces[pick(pieces.size())]);
                break;
            case 4: // a line's number changed
                // A line without = gives npos, which substr would refuse with an exception; the
                // minimum makes the rest empty, so [files] becomes a bare number.
                lines[at] = std::to_string(pick(15)) +
                            lines[at].substr(std::min(lines[at].find('='), lines[at].size()));
                break;
            case 5: { // a byte bent
                if (lines[at].empty())
                    break;
                // The length 13 takes in the literal's closing zero byte, so a line may get a NUL
                // as well.
                static const std::string bytes = std::string("0 ;=[]\\\xE9\xC3\xA9\x80\t", 13);
                lines[at][pick(lines[at].size())] = bytes[pick(bytes.size())];
                break;
            }
            case 6:
                lines[at] += " ";
                break;
            default:
                // Goes to the first line, whatever stands there by now; two such changes in a
                // round can give two marks in a row.
                lines[0] = "\xEF\xBB\xBF" + lines[0];
                break;
            }
            if (lines.empty())
                lines.push_back("[files]");
        }
        std::string text;
        for (const std::string& line : lines)
            text += line + (round % 5 == 0 ? "\n" : "\r\n");
        opened += ExpectTableOfProfileLookup(text, text) ? 1 : 0;
        // The first failing round ends the test, so later rounds do not bury its output.
        if (HasFailure())
            return;
    }
    EXPECT_GT(opened, 1300); // most of them keep a [files] section and open
}

// A section of several mebibytes is read on several threads, each taking a run of the lines: files
// as saved, and the same bent where the runs may meet (anywhere in the file), give the profile
// reader's table too.
TEST_F(EntrySection, ReadsLargeFilesAsTheProfileReaderDoes)
{
    constexpr int kEntries = 36000;
    std::vector<std::string> saved;
    for (int i = 0; i < kEntries; ++i) {
        const std::string number = std::to_string(i);
        saved.push_back(number + "=" + std::to_string(i % 3) + ";0;" + number +
                        ";31298841;1462987120;3427E82F;" + "section" + std::to_string(i / 5000) + "\\topic" +
                        std::to_string(i / 50) + "\\page_" + number + ".html");
        // Entry 12 is followed by both a stamp and a mark, entry 1 by neither. Together the 36000
        // entries make 57000 lines.
        if (i % 4 == 0)
            saved.push_back(number + ".server=" + number + ";1700000000");
        if (i % 3 == 0)
            saved.push_back(number + ".new=1");
    }
    // Bends about 37 places, some 1540 lines apart. The length is read again after each bend
    // because some add or remove lines, and at + 2 stays inside the list so that a bend may touch
    // the two lines that follow.
    const auto everyFew = [](auto bend) {
        return [bend](std::vector<std::string>& lines) {
            for (std::size_t at = 101; at + 2 < lines.size(); at += lines.size() / 37)
                bend(lines, at);
        };
    };
    using Bend = std::function<void(std::vector<std::string>&)>;
    // count is the highest number, 35999 for 36000 entries; an empty text leaves the key out.
    const struct {
        const char* what;
        const char* count;
        Bend bend;
    } cases[] = {
        {"as saved", "35999", [](std::vector<std::string>&) {}},
        {"without a count", "", [](std::vector<std::string>&) {}},
        {"a count below the lines", "20000", [](std::vector<std::string>&) {}},
        {"lines that fail their layout", "35999",
         everyFew([](std::vector<std::string>& lines, std::size_t at) {
             // The key stays, so the bent line may be an entry, a stamp or a mark, with junk as
             // its value.
             lines[at] = lines[at].substr(0, lines[at].find('=')) + "=junk";
         })},
        {"entries missing", "35999", everyFew([](std::vector<std::string>& lines, std::size_t at) {
             // In 12.server= the first dot stands before the equals sign; in an entry it comes
             // from .html behind it.
             const auto isEntry = [&](std::size_t i) { return lines[i].find('.') > lines[i].find('='); };
             // Cannot run off the end: the last line is entry 35999, which divides by neither 3
             // nor 4 and so has nothing behind it.
             while (!isEntry(at))
                 ++at;
             std::size_t end = at + 1;
             while (end < lines.size() && !isEntry(end))
                 ++end;
             // Takes the stamp and mark along with their entry, so the numbers get gaps but no
             // orphans.
             lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at),
                         lines.begin() + static_cast<std::ptrdiff_t>(end));
         })},
        {"a stray line", "35999", everyFew([](std::vector<std::string>& lines, std::size_t at) {
             lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), "; a comment");
         })},
        {"numbers out of order", "35999",
         everyFew([](std::vector<std::string>& lines, std::size_t at) { lines[at] = "7=junk"; })},
        {"lines swapped", "35999", everyFew([](std::vector<std::string>& lines, std::size_t at) {
             // Among 12, 12.server and 12.new, for example, this puts the mark ahead of its entry.
             std::swap(lines[at], lines[at + 2]);
         })},
        {"a line doubled", "35999", everyFew([](std::vector<std::string>& lines, std::size_t at) {
             lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at + 1]);
         })},
        {"the lines twice over", "35999",
         [](std::vector<std::string>& lines) {
             // A copy, because a vector may not insert a range of its own elements.
             const std::vector<std::string> again = lines;
             lines.insert(lines.end(), again.begin(), again.end());
         }},
        {"the second half first", "35999",
         [](std::vector<std::string>& lines) {
             // The middle of the 57000 lines is entry 18000, so the numbers run from 18000 to
             // 35999 and then from 0 to 17999.
             std::rotate(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2),
                         lines.end());
         }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = saved;
        c.bend(lines);
        std::string text = std::string("[general]\r\nversion=7.0.6\r\n") +
                           (*c.count ? std::string("count=") + c.count + "\r\n" : "") + "[files]\r\n";
        for (const std::string& line : lines)
            text += line + "\r\n";
        EXPECT_TRUE(ExpectTableOfProfileLookup(text, c.what)) << c.what;
        // Guards against two tables that agree because both are nearly empty; the lowest count,
        // 20000, still keeps 20001 entries.
        EXPECT_GT(ws.table.count(), 10000) << c.what;
    }
}

} // namespace
} // namespace qvn
