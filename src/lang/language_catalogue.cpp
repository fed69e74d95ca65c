#include "lang/language_catalogue.h"

#include "platform/ascii_text.h"
#include "platform/file_ops.h"
#include "platform/profile_reader.h"
#include "platform/profile_writer.h"
#include "platform/string_list.h"
#include "platform/system_info.h"
#include "platform/user_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <string_view>

namespace qvn {

namespace {

constexpr std::int32_t kHeaderCapacity = 64;
constexpr const char* kInstalledFolder = "/share/quorvane/";
constexpr std::int32_t kMessageCapacity = 2048;
constexpr std::size_t kListStep = 256;
constexpr int kQuitStatus = 2;
const std::string kLanguageSection = "language";

const std::string kMissingFileText = "ERROR: The language file is missing!\r"
                                     "FEHLER: Die Sprachdatei fehlt!";
const std::string kWrongProductText = "ERROR: The language file does not match the program!\r"
                                      "FEHLER: Die Sprachdatei passt nicht zum Programm!";
const std::string kOutdatedText = "ERROR: Language file is either corrupt or not up to date!";

std::string WrongVersionText(const std::string& fileVersion, const std::string& programVersion)
{
    return "ERROR: The language file ('" + fileVersion + "') does not match the program version ('" +
           programVersion + "')!\rFEHLER: Die Sprachdatei ('" + fileVersion +
           "') passt nicht zur Version des Programms ('" + programVersion + "')!";
}

// prefix0, prefix1, ... up to the first empty value. Without any entry the list is 256 empty texts.
bool ReadList(const ProfileFile& file, const std::string& section, const std::string& prefix,
              std::int32_t capacity, std::vector<std::string>& list)
{
    list.assign(kListStep, std::string());
    std::size_t count = 0;
    while (true) {
        std::string value = file.value(section, prefix + std::to_string(count), capacity);
        if (value.empty())
            break;
        if (count == list.size())
            list.resize(list.size() + kListStep);
        list[count++] = std::move(value);
    }
    if (count == 0)
        return false;
    list.resize(count);
    return true;
}

// The number the text begins with (a decimal with optional fraction and exponent); 0 without one.
double LeadingNumber(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1); // from_chars takes no "+"
    const std::size_t first = text.starts_with('-') ? 1 : 0;
    if (first >= text.size() ||
        !(std::isdigit(static_cast<unsigned char>(text[first])) || text[first] == '.'))
        return 0; // also keeps from_chars away from "inf" and "nan"
    // Unlike strtod, from_chars ignores the locale's decimal separator.
    double number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    return result.ec == std::errc() ? number : 0;
}

// An installed language file belongs to the system, and an ordinary user cannot rewrite it. Such
// a user's choice lives in the user's own folder instead, one line per language file (its path
// the key), and stands before the file's own.
const std::string kUserChoicesSection = "choices";

std::string UserChoicesFile()
{
    return UserConfigFolder() + "/language.ini";
}

bool MayBeAKey(const std::string& path)
{
    return !path.empty() && path.find_first_of("=[]\r\n") == std::string::npos;
}

std::string UserChoice(const std::string& languageFile)
{
    if (!MayBeAKey(languageFile) || !FileExists(UserChoicesFile()))
        return {};
    return ProfileFile::Load(UserChoicesFile()).value(kUserChoicesSection, languageFile, kHeaderCapacity);
}

std::int32_t SelectedIndex(const ProfileFile& file, const std::string& filePath)
{
    const std::string userChoice = UserChoice(filePath);
    const double rounded = std::nearbyint(LeadingNumber(
        userChoice.empty() ? file.value(kLanguageSection, "langSelected", kHeaderCapacity) : userChoice));
    return (rounded >= 0 && rounded <= 255) ? static_cast<std::int32_t>(rounded) : 0;
}

} // namespace

bool IsInstalledLanguageFile(const std::string& path)
{
    return path.find(kInstalledFolder) != std::string::npos;
}

std::string LanguageFilePath(const std::string& programFolder, const std::string& fileName)
{
    const std::string beside = programFolder + fileName;
    const std::string installed = programFolder + ".." + kInstalledFolder + fileName;
    return !FileExists(beside) && FileExists(installed) ? installed : beside;
}

LanguageResult LanguageCatalogue::LanguageOpen(const std::string& productName,
                                               const std::string& programVersion,
                                               const std::string& moduleName, const std::string& fileName,
                                               const std::string& folder)
{
    if (opened_)
        return {};
    lastTextIndex_ = -1;
    productName_ = productName;
    programVersion_ = programVersion;
    moduleName_ = moduleName;
    moduleErrorText_ = "ERROR: The language file is corrupt or has no module '" + moduleName +
                       "'!\rFEHLER: Die Sprachdatei ist beschädigt bzw. hat kein Modul '" + moduleName + "'!";
    languageErrorText_ = "ERROR: The selected language does not exist!\r"
                         "FEHLER: Die ausgewählte Sprache existiert nicht!";
    filePath_ =
        folder.empty() ? LanguageFilePath(ProgramFolder(), fileName) : AddPathSeparator(folder) + fileName;

    if (!FileExists(filePath_))
        return std::unexpected(kMissingFileText);
    const ProfileFile file = ProfileFile::Load(filePath_);
    if (AsciiLower(file.value(kLanguageSection, "app", kHeaderCapacity)) != AsciiLower(productName_))
        return std::unexpected(kWrongProductText);
    const std::string fileVersion = file.value(kLanguageSection, "version", kHeaderCapacity);
    if (AsciiLower(fileVersion) != AsciiLower(programVersion_))
        return std::unexpected(WrongVersionText(fileVersion, programVersion_));
    std::vector<std::string> modules;
    if (!ReadList(file, kLanguageSection, "module", kHeaderCapacity, modules) ||
        std::find(modules.begin(), modules.end(), moduleName_) == modules.end())
        return std::unexpected(moduleErrorText_);
    opened_ = true;
    return {};
}

LanguageResult LanguageCatalogue::LanguageLoadTexts()
{
    // One reading of the file for the choice, the name and the texts, so they agree.
    const ProfileFile file = ProfileFile::Load(filePath_);
    const std::string languageName = file.value(
        kLanguageSection, "lang" + std::to_string(SelectedIndex(file, filePath_)), kHeaderCapacity);
    if (languageName.empty() ||
        !ReadList(file, languageName + "." + moduleName_, "", kMessageCapacity, texts_))
        return std::unexpected(languageErrorText_);
    lastTextIndex_ = static_cast<std::int32_t>(texts_.size()) - 1;
    return {};
}

LanguageResult LanguageCatalogue::LanguageOpenAndLoad(const std::string& productName,
                                                      const std::string& programVersion,
                                                      const std::string& moduleName,
                                                      const std::string& fileName, const std::string& folder)
{
    if (LanguageResult opened = LanguageOpen(productName, programVersion, moduleName, fileName, folder);
        !opened)
        return opened;
    return LanguageLoadTexts();
}

const std::string& LanguageCatalogue::LanguageText(std::int32_t number) const
{
    if (number < 0 || number > lastTextIndex_)
        StopWith(kOutdatedText);
    return texts_[static_cast<std::size_t>(number)];
}

std::string LanguageCatalogue::LanguageTextWith(std::int32_t number, const std::string& argument) const
{
    return ReplaceAll(LanguageText(number), "@", argument);
}

std::string LanguageCatalogue::LanguageTextArgs(std::int32_t number,
                                                const std::vector<std::string>& arguments) const
{
    std::string text = LanguageText(number);
    const std::size_t used = std::min<std::size_t>(arguments.size(), 10);
    for (std::size_t k = 0; k < used; ++k) {
        const std::string placeholder{'%', static_cast<char>('0' + k)}; // k < 10
        const std::string& argument = arguments[k];
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + argument.size()))
            text.replace(at, placeholder.size(), argument);
    }
    return text;
}

bool LanguageCatalogue::LanguageReadList(const std::string& section, const std::string& prefix,
                                         std::int32_t capacity, std::vector<std::string>& list) const
{
    return ReadList(ProfileFile::Load(filePath_), section, prefix, capacity, list);
}

std::int32_t LanguageCatalogue::LanguageGetSelected() const
{
    return SelectedIndex(ProfileFile::Load(filePath_), filePath_);
}

void LanguageCatalogue::LanguageSetSelected(std::int32_t index) const
{
    // The installed file belongs to the package: even root, who may rewrite it, leaves it as the
    // package laid it down, so the package manager finds it unchanged.
    if (!IsInstalledLanguageFile(filePath_) &&
        WriteProfileString(kLanguageSection, "langSelected", std::to_string(index), filePath_)) {
        if (!UserChoice(filePath_).empty()) // the file's own choice stands again
            WriteProfileString(kUserChoicesSection, filePath_, "", UserChoicesFile());
        return;
    }
    // A file this user may not rewrite: the choice is kept for the user. A failed write goes
    // unreported: the reload that follows reads the unchanged choice.
    if (MayBeAKey(filePath_) && MakePrivateFolders(UserConfigFolder()))
        WriteProfileString(kUserChoicesSection, filePath_, std::to_string(index), UserChoicesFile());
}

void LanguageCatalogue::QuitProgram() const
{
    // Closing the windows may ask for a text again (the unsaved-changes question); that second
    // entry must go straight to the end.
    quitting_ = true;
    screen_->quitProgram(kQuitStatus);
    std::terminate(); // a screen that broke its promise to end the program
}

void LanguageCatalogue::StopWith(const std::string& text) const
{
    if (!quitting_)
        screen_->showMessage(productName_, text, MessageIcon::Stop);
    QuitProgram();
}

} // namespace qvn
