/*
 * Tests LanguageCatalogue from opening a language file to storing the user's choice. The calls
 * build on each other: LanguageOpen checks the file, LanguageLoadTexts reads the selected
 * language, and after that LanguageText gives out messages by number. The first two hand a failure
 * back as a result and leave the screen alone, while a bad message number shows a stop box and
 * ends the program, which the fake screen turns into a ProgramQuit exception. Most tests start
 * from one good file and change a few lines of it with ReplaceAll.
 */
#include "lang/language_catalogue.h"
#include "platform/string_list.h"
#include "support/fake_screen.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qvn {
namespace {

// The product, version and module match what Catalogue::open asks for. Tests search for these
// lines literally, so a change here has to be made in their search texts too.
const std::string kHeader = "[language]\r\napp=Quorvane\r\nversion=7.0.11\r\nmodule0=main\r\n"
                            "lang0=English\r\nlang1=Deutsch\r\nlang2=Plattdeutsch\r\nlangSelected=0\r\n";

// Messages 0 to count - 1 of one language, each "<language> <n>".
std::string Messages(const std::string& language, int count)
{
    // The section is named after the language in the list and the module: Messages("English", 2)
    // gives [English.main] with 0=English 0 and 1=English 1.
    std::string section = "[" + language + ".main]\r\n";
    for (int n = 0; n < count; ++n)
        section += std::to_string(n) + "=" + language + " " + std::to_string(n) + "\r\n";
    return section;
}

// The last valid number is 55 for the first two languages, which the tests for the bounds rely on.
// Plattdeutsch has just 0 to 2, and loads all the same.
const std::string kGoodFile =
    kHeader + Messages("English", 56) + Messages("Deutsch", 56) + Messages("Plattdeutsch", 3);

const std::string kMissing = "ERROR: The language file is missing!\rFEHLER: Die Sprachdatei fehlt!";
const std::string kWrongProduct = "ERROR: The language file does not match the program!\r"
                                  "FEHLER: Die Sprachdatei passt nicht zum Programm!";
// The literal is split after \xA4 because a hex escape takes in every hex digit that follows, and
// the d of "digt" is one. Below, the h after \xA4 ends the escape by itself.
const std::string kNoModule = "ERROR: The language file is corrupt or has no module 'main'!\r"
                              "FEHLER: Die Sprachdatei ist besch\xC3\xA4"
                              "digt bzw. hat kein Modul 'main'!";
const std::string kNoLanguage = "ERROR: The selected language does not exist!\r"
                                "FEHLER: Die ausgew\xC3\xA4hlte Sprache existiert nicht!";
const std::string kOutdated = "ERROR: Language file is either corrupt or not up to date!";

// The version goes in as the file has it; a file without one gives ('').
std::string WrongVersion(const std::string& fileVersion)
{
    return "ERROR: The language file ('" + fileVersion +
           "') does not match the program version ('7.0.11')!\r"
           "FEHLER: Die Sprachdatei ('" +
           fileVersion + "') passt nicht zur Version des Programms ('7.0.11')!";
}

// A catalogue on a fake screen over a language file in a temporary folder.
struct Catalogue {
    explicit Catalogue(const std::string& content) { dir.writeFile("qvn.lng", content); }
    // Leaves the folder empty, for the tests in which the language file is missing.
    Catalogue() = default;

    LanguageResult open()
    {
        // Passes the values that kHeader was written for, so a failure comes from what a test
        // changed in the file.
        return language.LanguageOpen("Quorvane", "7.0.11", "main", "qvn.lng", dir.path());
    }
    void openAndLoad()
    {
        EXPECT_TRUE(open());
        EXPECT_TRUE(language.LanguageLoadTexts());
    }
    std::string file() const { return test::ReadWholeFile(dir.file("qvn.lng")); }

    test::TempDir dir;
    test::FakeScreen screen;
    // Built from the screen, so it has to be declared after it.
    LanguageCatalogue language{screen};
};

// The step fails with exactly this text for the stop box, and nothing reaches the screen.
void ExpectFault(Catalogue& catalogue, const LanguageResult& result, const std::string& text)
{
    // The step has already run when this is called, as its result is an argument, so the screen
    // checks below see what it did.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), text);
    EXPECT_TRUE(catalogue.screen.messages.empty());
    EXPECT_TRUE(catalogue.screen.statusTexts.empty());
    EXPECT_TRUE(catalogue.screen.lines.empty());
}

// The step ends the program with exactly this stop box, and nothing else reaches the screen.
template <typename Step> void ExpectStop(Catalogue& catalogue, Step step, const std::string& text)
{
    // Takes the step as a callable because it has to run inside the try: the fake screen throws
    // where the real program would end.
    try {
        step();
        ADD_FAILURE() << "the program went on; expected: " << text;
    } catch (const test::ProgramQuit& quit) {
        EXPECT_EQ(quit.exitStatus, 2);
    }
    // Has to stop the check if there is no box, as the next lines read the first one.
    ASSERT_EQ(catalogue.screen.messages.size(), 1u);
    EXPECT_EQ(catalogue.screen.messages[0].title, "Quorvane");
    EXPECT_EQ(catalogue.screen.messages[0].text, text);
    EXPECT_EQ(catalogue.screen.messages[0].icon, MessageIcon::Stop);
    EXPECT_TRUE(catalogue.screen.statusTexts.empty());
    EXPECT_TRUE(catalogue.screen.lines.empty());
}

TEST(LanguageOpenTest, ChecksFileProductVersionAndModuleInThatOrder)
{
    struct Case {
        std::string name;
        std::string search, replacement; // applied to the good file
        std::string error;               // empty: the file passes
    };
    // Rows with two faults show the order: without product and version the product is reported,
    // with a wrong version and no module the version. Capitals do not matter for the product but
    // do for the module. An empty module0 ends the list, so the main in module1 is not found.
    const Case cases[] = {
        {"a good file", "", "", ""},
        {"product in capitals", "app=Quorvane", "app=QUORVANE", ""},
        {"version with blanks around it", "version=7.0.11", "version =  7.0.11  ", ""},
        {"module further down the list", "module0=main", "module0=help\r\nmodule1=main", ""},
        {"another product", "app=Quorvane", "app=Quorvane2", kWrongProduct},
        {"no product, and no version either", "app=Quorvane\r\nversion=7.0.11", "", kWrongProduct},
        {"another version", "version=7.0.11", "version=7.0.10", WrongVersion("7.0.10")},
        {"no version", "version=7.0.11\r\n", "", WrongVersion("")},
        {"another version and no module", "version=7.0.11\r\nmodule0=main", "version=6.1",
         WrongVersion("6.1")},
        {"module spelt in capitals", "module0=main", "module0=Main", kNoModule},
        {"module list with a gap", "module0=main", "module0=\r\nmodule1=main", kNoModule},
        {"no module list", "module0=main\r\n", "", kNoModule},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content =
            c.search.empty() ? kGoodFile : ReplaceAll(kGoodFile, c.search, c.replacement);
        // ReplaceAll gives back the same text when it finds nothing, and the row would then test
        // the good file by mistake. The row without a search text is compared with the empty
        // string instead.
        ASSERT_NE(content, c.search.empty() ? "" : kGoodFile);
        Catalogue catalogue(content);
        if (c.error.empty()) {
            catalogue.openAndLoad();
            EXPECT_TRUE(catalogue.screen.messages.empty());
            EXPECT_EQ(catalogue.language.LanguageText(55), "English 55");
        } else {
            ExpectFault(catalogue, catalogue.open(), c.error);
        }
        EXPECT_EQ(catalogue.file(), content) << "the check never writes";
    }
}

TEST(LanguageOpenTest, MissingFileOrAFolderInItsPlace)
{
    Catalogue missing;
    ExpectFault(missing, missing.open(), kMissing);
    // The path is known even after a failed open.
    EXPECT_EQ(missing.language.filePath(), missing.dir.path() + "/qvn.lng");

    Catalogue folder;
    folder.dir.makeFolder("qvn.lng");
    ExpectFault(folder, folder.open(), kMissing);
}

TEST(LanguageOpenTest, ChecksOnlyOnce)
{
    Catalogue catalogue(kGoodFile);
    ASSERT_TRUE(catalogue.open());
    // Product and version are both wrong for this file, yet the call succeeds: after one good
    // check the file is not checked again.
    EXPECT_TRUE(catalogue.language.LanguageOpen("Other", "1.0", "main", "qvn.lng", catalogue.dir.path()));
    EXPECT_TRUE(catalogue.screen.messages.empty());
}

TEST(LanguageFilePathTest, BesideTheProgramFirstThenTheInstalledShareFolder)
{
    const std::string beside = "bin/qvn.lng";
    const std::string installed = "share/quorvane/qvn.lng";
    struct Case {
        const char* name;
        std::vector<std::string> files;   // made as files
        std::vector<std::string> folders; // made as folders
        std::string expected;
    };
    const Case cases[] = {
        {"only beside", {beside}, {}, beside},
        {"only installed", {installed}, {}, installed},
        {"both: beside wins", {beside, installed}, {}, beside},
        {"neither: the missing file is the one beside", {}, {"share/quorvane"}, beside},
        {"a folder beside is no file", {installed}, {beside}, installed},
        {"a folder installed is no file", {}, {installed}, beside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Needed even where it stays empty: the installed file is reached through bin/.., which
        // the system can only follow if bin exists.
        dir.makeFolder("bin");
        for (const auto& file : c.files)
            dir.writeFile(file, kGoodFile);
        for (const auto& folder : c.folders)
            dir.makeFolder(folder);
        const std::string found = LanguageFilePath(dir.path() + "/bin/", "qvn.lng");
        // The path is not tidied up: the file beside the program is found as <dir>/bin/qvn.lng,
        // the installed one as <dir>/bin/../share/quorvane/qvn.lng.
        EXPECT_EQ(found, dir.path() + (c.expected == beside ? "/" : "/bin/../") + c.expected);
    }
}

TEST(LanguageLoadTest, SelectedLanguageWithoutTextsStopsTheProgram)
{
    struct Case {
        std::string name;
        std::string search, replacement;
    };
    // All of these pass LanguageOpen, which does not look at the texts; the fault comes out when
    // they are loaded.
    const Case cases[] = {
        {"index past the language list", "langSelected=0", "langSelected=3"},
        {"language without a section", "[Deutsch.main]", "[Deutsch.help]"},
        {"section without message 0", "[Deutsch.main]\r\n0=Deutsch 0\r\n", "[Deutsch.main]\r\n"},
        {"message 0 only blanks", "[Deutsch.main]\r\n0=Deutsch 0\r\n", "[Deutsch.main]\r\n0=   \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = ReplaceAll(kGoodFile, c.search, c.replacement);
        // Selects Deutsch, whose section the last three rows damage. In the first row langSelected
        // is already 3, one past the last index 2, so nothing is found here and the 3 stays.
        content = ReplaceAll(content, "langSelected=0", "langSelected=1");
        Catalogue catalogue(content);
        ASSERT_TRUE(catalogue.open());
        ExpectFault(catalogue, catalogue.language.LanguageLoadTexts(), kNoLanguage);
    }
}

TEST(LanguageLoadTest, SelectedIndexIsTheRoundedLeadingNumberFrom0To255)
{
    struct Case {
        std::string value;
        std::int32_t selected;
    };
    // Halves go to the even neighbour: 0.5 gives 0, but 1.5 and 2.5 both give 2. Reading stops at
    // the first character that does not belong to the number, so "1,9" is 1. What is out of range
    // after rounding counts as 0, such as 255.5, which would be 256.
    const Case cases[] = {
        {"1", 1},   {"2.5", 2}, {"1.5", 2},   {"0.5", 0},  {" 2 ", 2},   {"1abc", 1},
        {"+1", 1},  {"1e0", 1}, {"255", 255}, {"300", 0},  {"255.5", 0}, {"-1", 0},
        {"abc", 0}, {"", 0},    {".", 0},     {"-0.4", 0}, {"1,9", 1},   {"1e999", 0},
    };
    for (const auto& c : cases) {
        Catalogue catalogue(ReplaceAll(kGoodFile, "langSelected=0", "langSelected=" + c.value));
        // Opening succeeds even with 255 and three languages; whether the language exists is
        // checked by LanguageLoadTexts.
        EXPECT_TRUE(catalogue.open());
        EXPECT_EQ(catalogue.language.LanguageGetSelected(), c.selected) << "langSelected=" << c.value;
    }

    // Without the key the first language is used.
    Catalogue noKey(ReplaceAll(kGoodFile, "langSelected=0\r\n", ""));
    noKey.openAndLoad();
    EXPECT_EQ(noKey.language.LanguageText(0), "English 0");

    // 1.5 rounds to 2, the index of the third language.
    Catalogue german(ReplaceAll(kGoodFile, "langSelected=0", "langSelected=1.5"));
    german.openAndLoad();
    EXPECT_EQ(german.language.LanguageText(2), "Plattdeutsch 2");
}

TEST(LanguageTextTest, ListEndsAtTheFirstGapAndLaterNumbersStopTheProgram)
{
    // The numbers from 42 on are still in the file, but the gap at 41 ends the list before them.
    Catalogue catalogue(ReplaceAll(kGoodFile, "41=English 41\r\n", ""));
    catalogue.openAndLoad();
    EXPECT_EQ(catalogue.language.LanguageText(40), "English 40");
    ExpectStop(
        catalogue, [&] { catalogue.language.LanguageText(41); }, kOutdated);
}

TEST(LanguageTextTest, NumbersOutsideTheLoadedTextsStopTheProgram)
{
    // The nearest numbers outside the valid range 0 to 55.
    for (const std::int32_t number : {-1, 56}) {
        Catalogue catalogue(kGoodFile);
        catalogue.openAndLoad();
        ExpectStop(
            catalogue, [&] { catalogue.language.LanguageText(number); }, kOutdated);
    }
    // Opening alone loads no texts, so even message 0 is out of range.
    Catalogue notLoaded(kGoodFile);
    EXPECT_TRUE(notLoaded.open());
    ExpectStop(
        notLoaded, [&] { notLoaded.language.LanguageText(0); }, kOutdated);
}

TEST(LanguageTextTest, LongMessagesAreCutAt2047Characters)
{
    const std::string longText(3000, 'x');
    Catalogue catalogue(ReplaceAll(kGoodFile, "=English 7\r\n", "=" + longText + "\r\n"));
    catalogue.openAndLoad();
    EXPECT_EQ(catalogue.language.LanguageText(7), longText.substr(0, 2047));
}

TEST(LanguageTextTest, InsertedValues)
{
    // Message 38 gets the @ marks that LanguageTextWith fills, message 45 the numbered
    // placeholders of LanguageTextArgs.
    Catalogue catalogue(ReplaceAll(ReplaceAll(kGoodFile, "=English 38", "=a@b@c"), "=English 45", "=%0/%1"));
    catalogue.openAndLoad();
    const LanguageCatalogue& language = catalogue.language;
    EXPECT_EQ(language.LanguageTextWith(38, "\r"), "a\rb\rc");
    // The inserted value is not searched again, or a value with an @ in it would never come to an
    // end.
    EXPECT_EQ(language.LanguageTextWith(38, "@"), "a@b@c");
    EXPECT_EQ(language.LanguageTextWith(38, ""), "abc");

    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // Arguments go in one after the other over the whole text. With "%1" and "x" the text %0/%1
    // first becomes %1/%1 and then x/x. An argument that contains its own placeholder is not
    // filled again, and placeholders without an argument stay.
    const Case cases[] = {
        {{"3", "10"}, "3/10"}, {{"3"}, "3/%1"}, {{"%1", "x"}, "x/x"},
        {{"a%0b"}, "a%0b/%1"}, {{}, "%0/%1"},   {{"", ""}, "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(language.LanguageTextArgs(45, c.arguments), c.expected) << c.expected;
}

TEST(LanguageTextTest, AtMostTenArgumentsAreUsed)
{
    // A placeholder has a single digit, so %10 is %1 with a 0 behind it and becomes B0. The
    // eleventh argument, K, is not used, and a placeholder that appears twice is filled twice.
    Catalogue catalogue(ReplaceAll(kGoodFile, "=English 46", "=%9|%10|%0%0"));
    catalogue.openAndLoad();
    const std::vector<std::string> arguments = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};
    EXPECT_EQ(catalogue.language.LanguageTextArgs(46, arguments), "J|B0|AA");
}

TEST(LanguageReadListTest, ReadsUpToTheFirstGap)
{
    Catalogue catalogue(kGoodFile);
    EXPECT_TRUE(catalogue.open());
    std::vector<std::string> list;
    EXPECT_TRUE(catalogue.language.LanguageReadList("language", "lang", 64, list));
    EXPECT_EQ(list, (std::vector<std::string>{"English", "Deutsch", "Plattdeutsch"}));
    // Section and key are found in either case, and the list is replaced, not added to.
    EXPECT_TRUE(catalogue.language.LanguageReadList("LANGUAGE", "MODULE", 64, list));
    EXPECT_EQ(list, std::vector<std::string>{"main"});
    EXPECT_FALSE(catalogue.language.LanguageReadList("language", "nothing", 64, list));
    // After a failure the list is not empty: it holds 256 empty strings, so callers have to go by
    // the result and not by the size.
    EXPECT_EQ(list, std::vector<std::string>(256));
}

TEST(LanguageReadListTest, ListsLongerThan256Entries)
{
    Catalogue catalogue(kHeader + Messages("English", 600));
    EXPECT_TRUE(catalogue.open());
    std::vector<std::string> list;
    EXPECT_TRUE(catalogue.language.LanguageReadList("English.main", "", 2048, list));
    // The list grows past 256 and ends up with exactly the entries found, numbers 0 to 599.
    ASSERT_EQ(list.size(), 600u);
    EXPECT_EQ(list[599], "English 599");
}

TEST(LanguageSelectTest, StoringTheChoiceRewritesOnlyItsLine)
{
    Catalogue catalogue(kGoodFile);
    catalogue.openAndLoad();
    catalogue.language.LanguageSetSelected(1);
    // Comparing the whole file shows that the order, the other lines and the CRLF line ends are
    // kept.
    EXPECT_EQ(catalogue.file(), ReplaceAll(kGoodFile, "langSelected=0", "langSelected=1"));
    // The texts of the new language are loaded by this call, so it has to follow a change of the
    // selection.
    EXPECT_TRUE(catalogue.language.LanguageLoadTexts());
    EXPECT_EQ(catalogue.language.LanguageText(0), "Deutsch 0");
    EXPECT_EQ(catalogue.language.LanguageGetSelected(), 1);

    // A file without the key gets it at the end of [language], in the file's own line ends.
    const std::string lfFile = "[language]\napp=Quorvane\nversion=7.0.11\nmodule0=main\nlang0=English\n\n"
                               "[English.main]\n0=zero\n";
    Catalogue noKey(lfFile);
    noKey.openAndLoad();
    noKey.language.LanguageSetSelected(0);
    // The new line goes behind the last key of the section and before the blank line, not directly
    // in front of [English.main].
    EXPECT_EQ(noKey.file(), ReplaceAll(lfFile, "lang0=English\n", "lang0=English\nlangSelected=0\n"));
}

// The user's own folder of the program, in a temporary folder an ordinary user may write to.
struct UserConfigHere {
    UserConfigHere() { std::filesystem::permissions(dir.path(), std::filesystem::perms::all); }
    test::TempDir dir;
    // Needs the path of dir, so it comes after it.
    test::ScopedEnvironment configHome{"XDG_CONFIG_HOME", dir.path()};
};

TEST(LanguageSelectTest, AFileTheUserMayNotRewriteKeepsTheChoiceForThatUserAndThatFile)
{
    UserConfigHere config;
    // Two files with the same content in different folders: the choice made for one must not show
    // up for the other.
    Catalogue installed(kGoodFile);
    Catalogue other(kGoodFile);
    installed.openAndLoad();
    other.openAndLoad();
    const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                          std::filesystem::perms::others_read;
    std::filesystem::permissions(installed.dir.file("qvn.lng"), readOnly);
    // The folder loses its write permission too, so the file cannot be replaced by a new one
    // either. The execute bits stay, as the file could not be reached by its path without them.
    std::filesystem::permissions(installed.dir.path(), readOnly | std::filesystem::perms::owner_exec |
                                                           std::filesystem::perms::group_exec |
                                                           std::filesystem::perms::others_exec);
    {
        // Root may write regardless of the permission bits, so the choice is made as an ordinary
        // user.
        test::UnprivilegedScope ordinaryUser(installed.dir.path());
        installed.language.LanguageSetSelected(1);
        // The file still says 0, so this 1 can only come from what was stored for the user.
        EXPECT_EQ(installed.language.LanguageGetSelected(), 1);
        EXPECT_TRUE(installed.language.LanguageLoadTexts());
        EXPECT_EQ(installed.language.LanguageText(0), "Deutsch 0");
    }
    EXPECT_EQ(installed.file(), kGoodFile) << "the installed file is not touched";
    EXPECT_EQ(other.language.LanguageGetSelected(), 0) << "another language file keeps its own choice";

    // Once the file may be written again, the choice goes there and the user's stands aside.
    std::filesystem::permissions(installed.dir.path(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(installed.dir.file("qvn.lng"), std::filesystem::perms::owner_all);
    installed.language.LanguageSetSelected(2);
    EXPECT_EQ(installed.file(), ReplaceAll(kGoodFile, "langSelected=0", "langSelected=2"));
    // If the 1 stored for the user still came first, this would give 1.
    EXPECT_EQ(installed.language.LanguageGetSelected(), 2);
}

TEST(LanguageSelectTest, TheInstalledFileIsNeverRewrittenEvenWhereItMayBe)
{
    UserConfigHere config;
    test::TempDir prefix;
    // The path below the temporary folder is what makes this an installed file; its permissions
    // are left as they are.
    prefix.writeFile("share/quorvane/qvn.lng", kGoodFile);
    test::FakeScreen screen;
    LanguageCatalogue language{screen};
    EXPECT_TRUE(
        language.LanguageOpen("Quorvane", "7.0.11", "main", "qvn.lng", prefix.file("share/quorvane")));
    EXPECT_TRUE(language.LanguageLoadTexts());
    language.LanguageSetSelected(1); // as root may: the file is writable
    EXPECT_EQ(test::ReadWholeFile(prefix.file("share/quorvane/qvn.lng")), kGoodFile);
    EXPECT_EQ(language.LanguageGetSelected(), 1) << "kept for the user";
    EXPECT_TRUE(language.LanguageLoadTexts());
    EXPECT_EQ(language.LanguageText(0), "Deutsch 0");
    // Neither file is made by this test, so the answer has to come from the path.
    EXPECT_TRUE(IsInstalledLanguageFile("/usr/share/quorvane/qvn.lng"));
    EXPECT_FALSE(IsInstalledLanguageFile("/home/me/build/qvn.lng"));
}

// Closing the windows asks whether to save, which needs a text that may be missing.
struct ClosingScreen : test::FakeScreen {
    // The first entry asks for message 39 while no texts are loaded. That stops the program once
    // more and so comes back here, and the second entry throws instead of asking again. Without
    // the counter the two would call each other until the stack ran out.
    [[noreturn]] void quitProgram(int exitStatus) override
    {
        if (++quitEntries == 1)
            (void)language->LanguageText(39);
        throw test::ProgramQuit(exitStatus);
    }
    // Set after construction, because the catalogue needs the screen first and the screen then
    // needs the catalogue.
    LanguageCatalogue* language = nullptr;
    int quitEntries = 0;
};

TEST(QuitProgramTest, SecondEntryWhileClosingEndsAtOnce)
{
    test::TempDir dir;
    ClosingScreen screen;
    LanguageCatalogue language(screen);
    screen.language = &language;
    // The folder is empty, so opening fails with the text for a missing file and no messages are
    // ever loaded.
    const LanguageResult opened = language.LanguageOpen("Quorvane", "7.0.11", "main", "qvn.lng", dir.path());
    ASSERT_FALSE(opened);
    EXPECT_THROW(language.StopWith(opened.error()), test::ProgramQuit);
    // StopWith enters quitProgram, LanguageText(39) enters it again, and the exception from there
    // leaves both.
    EXPECT_EQ(screen.quitEntries, 2);
    // The second stop shows no box of its own, so the user sees the first cause and not the
    // message about an outdated file.
    ASSERT_EQ(screen.messages.size(), 1u);
    EXPECT_EQ(screen.messages[0].text, kMissing);
}

} // namespace
} // namespace qvn
