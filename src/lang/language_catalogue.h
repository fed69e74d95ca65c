#pragma once

#include "lang/message_numbers.h"
#include "platform/screen.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace qvn {

// The language file of a program in programFolder (ending in "/"): beside it, else in
// ../share/quorvane as an install lays it out. Neither holding it gives the first place, so the
// missing-file message follows.
std::string LanguageFilePath(const std::string& programFolder, const std::string& fileName);
// True for a file in a share/quorvane folder, where an install lays it out: the package's own,
// which the language choice never rewrites; the choice is kept for the user instead.
bool IsInstalledLanguageFile(const std::string& path);

// Opening or loading the language file: the text of the stop box that tells what is wrong.
using LanguageResult = std::expected<void, std::string>;

// The texts of the selected language, read from the language file beside the executable
// or in its installed place (LanguageFilePath).
// Opening and loading report a fault to the caller, which shows it with StopWith; a text the
// loaded file lacks shows a stop box and asks the screen to end the program.
class LanguageCatalogue {
  public:
    explicit LanguageCatalogue(Screen& screen) : screen_(&screen) {}
    // The same texts, their failures told through another screen (that of a run on another thread).
    LanguageCatalogue(const LanguageCatalogue& texts, Screen& screen) : LanguageCatalogue(texts)
    {
        screen_ = &screen;
    }

    // folder: where the language file lies; empty means the program's folder.
    [[nodiscard]] LanguageResult LanguageOpen(const std::string& productName,
                                              const std::string& programVersion,
                                              const std::string& moduleName, const std::string& fileName,
                                              const std::string& folder = {});
    [[nodiscard]] LanguageResult LanguageLoadTexts();
    // Both, as a program starts.
    [[nodiscard]] LanguageResult LanguageOpenAndLoad(const std::string& productName,
                                                     const std::string& programVersion,
                                                     const std::string& moduleName,
                                                     const std::string& fileName,
                                                     const std::string& folder = {});

    const std::string& LanguageText(std::int32_t number) const;
    std::string LanguageTextWith(std::int32_t number, const std::string& argument) const;
    std::string LanguageTextArgs(std::int32_t number, const std::vector<std::string>& arguments) const;
    const std::string& LanguageText(Message message) const { return LanguageText(Number(message)); }
    std::string LanguageTextWith(Message message, const std::string& argument) const
    {
        return LanguageTextWith(Number(message), argument);
    }
    std::string LanguageTextArgs(Message message, const std::vector<std::string>& arguments) const
    {
        return LanguageTextArgs(Number(message), arguments);
    }

    bool LanguageReadList(const std::string& section, const std::string& prefix, std::int32_t capacity,
                          std::vector<std::string>& list) const;
    // The chosen language's number: the user's own choice for this file where one was kept,
    // else the file's langSelected.
    std::int32_t LanguageGetSelected() const;
    // Stores the choice in the language file; where this user may not rewrite it (an installed
    // one), in $XDG_CONFIG_HOME/quorvane/language.ini for this user and this file.
    void LanguageSetSelected(std::int32_t index) const;

    const std::string& filePath() const { return filePath_; }

    // The stop box with a fault's text, then the screen ends the program with status 2.
    [[noreturn]] void StopWith(const std::string& text) const;
    [[noreturn]] void QuitProgram() const;

  private:
    static std::int32_t Number(Message message) { return static_cast<std::int32_t>(message); }

    Screen* screen_;
    std::string productName_;
    std::string programVersion_;
    std::string moduleName_;
    std::string moduleErrorText_;
    std::string languageErrorText_;
    std::string filePath_;
    std::vector<std::string> texts_;
    std::int32_t lastTextIndex_ = -1;
    bool opened_ = false;
    mutable bool quitting_ = false; // QuitProgram has been entered
};

} // namespace qvn
