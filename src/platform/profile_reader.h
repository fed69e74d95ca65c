#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qvn {

// Profile (INI) files: case-insensitive sections and keys, the first occurrence wins (of a key
// within its section, and of a section within the file: a repeated section is not read), blanks
// around keys and values trimmed, the value cut at capacity - 1 characters, other lines ignored.
// Lines end in CR LF or LF. A missing or unreadable file reads as empty.
std::string ReadProfileString(const std::string& section, const std::string& key, std::int32_t capacity,
                              const std::string& path);

// The same reader for callers that ask for many keys of one file: one pass over the file.
class ProfileFile {
  public:
    static ProfileFile Load(const std::string& path);
    // bytes: the file's content, decoded as a file is.
    static ProfileFile Parse(std::string_view bytes);
    // text: already decoded, as DecodeFileText gives it.
    static ProfileFile ParseText(std::string_view text);

    // Same answer as ReadProfileString for the same file, section, key and capacity.
    std::string value(const std::string& section, const std::string& key, std::int32_t capacity) const;
    // The value as written, however long: only the blanks before it and the line end are dropped,
    // so a value that ends in a blank reads back whole.
    std::string wholeValue(const std::string& section, const std::string& key) const;

  private:
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections_;
};

// One line of a profile file as the reader sees it; shared with the writer so both agree.
struct ProfileLine {
    enum class Kind { Section, Key, Other };
    Kind kind = Kind::Other;
    std::string_view name;           // the section name or the key, blanks trimmed
    std::string_view value;          // the key's value, blanks trimmed
    std::string_view valueAsWritten; // without the blanks before it and the line's CR only
};
ProfileLine ClassifyProfileLine(std::string_view line);
// Section names and keys compare without regard to letter case.
bool ProfileNamesEqual(std::string_view a, std::string_view b);

} // namespace qvn
