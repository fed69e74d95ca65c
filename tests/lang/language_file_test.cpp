/*
 * Checks the shipped language file through LanguageCatalogue: its bytes, its list of languages,
 * the placeholders and key names its messages must carry, and a table of German captions. Tests
 * that choose a language go through ShippedCatalogue, which copies the file into a temporary
 * folder, opens it there, selects the language and loads the texts, after which LanguageText can
 * be asked by number. The first test opens the file where it lies, since it selects nothing.
 * Because texts are reached by number, a message that slips to another place in the file shows up
 * here as a wrong text.
 */
#include "lang/language_catalogue.h"
#include "lang/message_numbers.h"
#include "platform/system_info.h"
#include "platform/text_encoding.h"
#include "support/fake_screen.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qvn {
namespace {

const std::string kShippedFile = QVN_SOURCE_DIR "/data/qvn.lng";

// The shipped language file, copied so that choosing a language never writes into the source tree.
struct ShippedCatalogue {
    // `selected` counts from 0 in the order of the file's language list: 0 is English, 1 is
    // Deutsch. The order of the calls matters: the copy must exist before LanguageOpen, and the
    // selection must come before LanguageLoadTexts for that language's texts to be loaded.
    explicit ShippedCatalogue(std::int32_t selected)
    {
        dir.writeFile("qvn.lng", test::ReadWholeFile(kShippedFile));
        InitSystemInfo();
        EXPECT_TRUE(language.LanguageOpen("Quorvane", ProgramVersion(), "main", "qvn.lng", dir.path()));
        language.LanguageSetSelected(selected);
        EXPECT_TRUE(language.LanguageLoadTexts());
    }
    test::TempDir dir;
    test::FakeScreen screen;
    // Declared after `screen`, which it is built with: members are constructed in this order and
    // destroyed in reverse, so the screen outlives the catalogue.
    LanguageCatalogue language{screen};
};

TEST(LanguageFileTest, IsUtf8WithCrLfLineEndsAndSelectsEnglish)
{
    const std::string bytes = test::ReadWholeFile(kShippedFile);
    EXPECT_TRUE(IsValidUtf8(bytes));
    // Steps from one LF to the next and stops at the first without a CR, since a file converted to
    // bare LF would otherwise fail once per line.
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
        ASSERT_EQ(bytes[at - 1], '\r') << "line end without CR at byte " << at;

    test::FakeScreen screen;
    LanguageCatalogue language(screen);
    InitSystemInfo();
    ASSERT_TRUE(
        language.LanguageOpen("Quorvane", ProgramVersion(), "main", "qvn.lng", QVN_SOURCE_DIR "/data"));
    EXPECT_EQ(language.LanguageGetSelected(), 0);
    std::vector<std::string> names;
    ASSERT_TRUE(language.LanguageReadList("language", "lang", 64, names));
    EXPECT_EQ(names, (std::vector<std::string>{"English", "Deutsch"}));
}

TEST(LanguageFileTest, BothLanguagesHoldEveryMessageWithTheirMarkers)
{
    for (const std::int32_t selected : {0, 1}) {
        ShippedCatalogue shipped(selected);
        const LanguageCatalogue& language = shipped.language;
        SCOPED_TRACE("language " + std::to_string(selected));
        const std::int32_t last = MessageNumber(Message::LastMessage);
        for (std::int32_t n = 0; n <= last; ++n)
            EXPECT_FALSE(language.LanguageText(n).empty()) << n;
        // Together with the loop above this pins LastMessage to the end of the texts: a message
        // added to the file without moving LastMessage would be found here instead of quitting.
        EXPECT_THROW(language.LanguageText(last + 1), test::ProgramQuit) << "no messages beyond " << last;
        // The placeholders the program fills in, each in every language.
        const std::pair<Message, int> placeholders[] = {
            {Message::PlanRemovals, 1},     {Message::PlanTransfers, 3},  {Message::RunSummary, 5},
            {Message::RunFailedHeading, 1}, {Message::SearchNotFound, 1}, {Message::ProjectFileMissing, 1},
            {Message::UploadProgress, 6},   {Message::UpdateProgress, 2},
        };
        // `count` is how many placeholders there are, numbered from 0: PlanTransfers with 3 must
        // contain %0, %1 and %2.
        for (const auto& [message, count] : placeholders)
            for (int k = 0; k < count; ++k)
                EXPECT_NE(language.LanguageText(MessageNumber(message)).find("%" + std::to_string(k)),
                          std::string::npos)
                    << MessageNumber(message) << " %" << k;
        for (const char* symbol : {"@d ", "@I ", "@- ", "@M ", "@X ", "@+ ", "@Escape"})
            EXPECT_NE(language.LanguageText(MessageNumber(Message::ListLegend)).find(symbol),
                      std::string::npos)
                << symbol;

        EXPECT_NE(language.LanguageText(30).find('@'), std::string::npos);
        // The two iterators come from separate calls, so this needs LanguageText to return a
        // reference to one stored string; with a copy they would belong to different strings.
        EXPECT_GE(std::count(language.LanguageText(38).begin(), language.LanguageText(38).end(), '@'), 4);
        for (const std::int32_t n : {45, 46}) {
            EXPECT_NE(language.LanguageText(n).find("%0"), std::string::npos) << n;
            EXPECT_NE(language.LanguageText(n).find("%1"), std::string::npos) << n;
        }
        EXPECT_TRUE(language.LanguageText(51).ends_with(".qvn"));
        for (const char* key : {"F5", "F6", "F7", "F1", "F4", "F8", "+F", "+G", "+L"})
            EXPECT_NE(language.LanguageText(38).find(key), std::string::npos) << key;
    }
}

// The rows can stand in any order, as each is looked up by its own number. The literal for 100 is
// split because a hex escape takes in every hex digit that follows: unsplit, "\x9C" would swallow
// the "be" of "bertragung".
TEST(LanguageFileTest, GermanCaptionsAreTheFormsOwn)
{
    const std::pair<std::int32_t, std::string> captions[] = {
        {0, "&Projekt"},
        {1, "&Neu..."},
        {2, "\xC3\x96&ffnen..."},
        {3, "&Speichern"},
        {50, "Speichern &unter..."},
        {4, "&Einstellungen..."},
        {5, "&Beenden"},
        {6, "&Bearbeiten"},
        {7, "&Status \xC3\xA4ndern..."},
        {53, "Alle &Status \xC3\xA4ndern..."},
        {8, "auf &I"},
        {9, "a&uf -"},
        {10, "auf &M"},
        {11, "auf &X"},
        {12, "&Suchen..."},
        {55, "&Weitersuchen"},
        {13, "&Ansicht"},
        {14, "Dateiliste -> &Log"},
        {15, "L&og l\xC3\xB6schen"},
        {16, "&Dateien"},
        {17, "&Aktualisieren"},
        {18, "&Upload"},
        {19, "A&ktualisieren und Upload"},
        {20, "&?"},
        {21, "Mini&Hilfe..."},
        {22, "&Sprache..."},
        {23, "\xC3\x9C&ber..."},
        {24, "Einstellungen"},
        {25, "Server"},
        {26, "Username"},
        {27, "Passwort"},
        {28, "Lokaler Ordner"},
        {29, "Ordner am Server"},
        {31, "&OK"},
        {54, "Alle Dateinamen in Kleinbuchstaben umwandeln"},
        {33, "Status"},
        {34, "I   ignore (never upload)"},
        {35, "-   no modification (don't upload)"},
        {36, "M  modified (upload)"},
        {37, "X  remove (remove file from server)"},
        {52, "&Abbrechen"},
        {100, "\xC3\x9C"
              "bertragung"},
        {102, "SSH-Schl\xC3\xBC"
              "sseldatei"},
        {104, "Log in UTF-8 schreiben"},
    };
    ShippedCatalogue german(1);
    for (const auto& [number, caption] : captions)
        EXPECT_EQ(german.language.LanguageText(number), caption) << number;
}

} // namespace
} // namespace qvn
