#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qvn {

// Profile (INI) files: case-insensitive sections and keys, the first occurrence wins, blanks
// around keys and values trimmed, the value cut at capacity - 1 characters, other lines ignored.
// A missing or unreadable file reads as empty.
std::string ReadProfileString(const std::string& section, const std::string& key, std::int32_t capacity,
                              const std::string& path);

// The same reader for callers that ask for many keys of one file: one pass over the file.
class ProfileFile {
public:
    static ProfileFile Load(const std::string& path);
    static ProfileFile Parse(std::string_view text);

    // Same answer as ReadProfileString for the same file, section, key and capacity.
    std::string value(const std::string& section, const std::string& key, std::int32_t capacity) const;

private:
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections_;
};

} // namespace qvn
