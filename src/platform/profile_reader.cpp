/*
 * Reads INI-style text of "[section]" and "key=value" lines, matching names without regard to
 * ASCII case. The bytes are decoded, ForEachLine splits the text, and ClassifyProfileLine sorts
 * each line. ReadProfileString reads the file anew for each query and stops as soon as the answer
 * is settled, while ProfileFile parses once into maps keyed by lowered names and answers later
 * lookups from those. In both, the first section of a name and the first key of a name within it
 * win, and a file that cannot be read behaves like an empty one.
 */
#include "platform/profile_reader.h"

#include "platform/ascii_text.h"
#include "platform/file_ops.h"
#include "platform/text_encoding.h"

#include <algorithm>

namespace qvn {

namespace {

constexpr std::string_view kBlanks = " \t\r";

std::string_view TrimProfileBlanks(std::string_view text)
{
    return TrimBlanks(text, kBlanks);
}

// The value as a buffer of capacity characters (one of them the terminator) would hold it.
std::string CutValue(std::string_view value, std::int32_t capacity)
{
    // A capacity of 1 holds just the terminator. Zero and negative values must end here too,
    // before the cast below turns them into a huge size.
    if (capacity <= 1)
        return {};
    const auto room = static_cast<std::size_t>(capacity - 1);
    std::size_t characters = 0;
    std::size_t end = 0;
    for (; end < value.size(); ++end) {
        // UTF-8 continuation bytes look like 10xxxxxx and are not counted, so a cut never splits a
        // character: capacity 3 leaves room for 2, and "aéb" becomes "aé", three bytes long.
        const bool startsCharacter = (static_cast<unsigned char>(value[end]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == room)
            break;
    }
    // The cut itself can leave a blank at the end: "ab cd" with capacity 4 is cut to "ab " and
    // returned as "ab".
    return std::string(TrimProfileBlanks(value.substr(0, end)));
}

// Calls visit(line) for every line of text until visit returns false.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a further newline, end is npos and substr takes all that is left, so a last line
        // without a newline is visited too.
        if (!visit(text.substr(0, end)) || end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

std::string ReadFileText(const std::string& path)
{
    const auto bytes = FileReadAll(path);
    return bytes ? DecodeFileText(*bytes) : std::string();
}

} // namespace

ProfileLine ClassifyProfileLine(std::string_view line)
{
    const std::string_view text = TrimProfileBlanks(line);
    ProfileLine result;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        // Text after the first "]" is ignored. A line that starts with "[" but has no "]" is
        // neither section nor key, even if it contains "=".
        if (close != std::string_view::npos) {
            result.kind = ProfileLine::Kind::Section;
            result.name = TrimProfileBlanks(text.substr(1, close - 1));
        }
        return result;
    }
    if (text.starts_with(';'))
        return result;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return result;
    result.kind = ProfileLine::Kind::Key;
    result.name = TrimProfileBlanks(text.substr(0, equals));
    result.value = TrimProfileBlanks(text.substr(equals + 1));
    // This starts from the untrimmed line, as text has lost its trailing blanks. Trimming removes
    // no "=", so both searches find the same one. For "a = b  " the value is "b" and
    // valueAsWritten is "b  ".
    std::string_view written = line.substr(line.find('=') + 1);
    // When only blanks follow the "=", the search gives npos, and min limits the removal to what
    // is there.
    written.remove_prefix(std::min(written.find_first_not_of(kBlanks), written.size()));
    if (written.ends_with('\r'))
        written.remove_suffix(1);
    result.valueAsWritten = written;
    return result;
}

bool ProfileNamesEqual(std::string_view a, std::string_view b)
{
    // Passing both ends makes names of different lengths unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string ReadProfileString(const std::string& section, const std::string& key, std::int32_t capacity,
                              const std::string& path)
{
    const std::string text = ReadFileText(path);
    bool inSection = false;
    bool sectionSeen = false;
    std::string found;
    ForEachLine(text, [&](std::string_view line) {
        const ProfileLine parsed = ClassifyProfileLine(line);
        if (parsed.kind == ProfileLine::Kind::Section) {
            if (inSection)
                return false; // only the first occurrence of a section counts
            inSection = !sectionSeen && ProfileNamesEqual(parsed.name, section);
            sectionSeen = sectionSeen || inSection;
        } else if (inSection && parsed.kind == ProfileLine::Kind::Key &&
                   ProfileNamesEqual(parsed.name, key)) {
            found = CutValue(parsed.value, capacity);
            return false;
        }
        return true;
    });
    return found;
}

ProfileFile ProfileFile::Load(const std::string& path)
{
    const auto bytes = FileReadAll(path);
    return bytes ? Parse(*bytes) : ProfileFile();
}

ProfileFile ProfileFile::Parse(std::string_view bytes)
{
    return ParseText(DecodeFileText(bytes));
}

ProfileFile ProfileFile::ParseText(std::string_view text)
{
    ProfileFile file;
    std::unordered_map<std::string, std::string>* current = nullptr;
    ForEachLine(text, [&](std::string_view line) {
        const ProfileLine parsed = ClassifyProfileLine(line);
        if (parsed.kind == ProfileLine::Kind::Section) {
            const auto [entry, isNew] = file.sections_.try_emplace(AsciiLower(parsed.name));
            // A repeated section sets current to null, so its keys are skipped until a section
            // with a new name begins.
            current = isNew ? &entry->second : nullptr;
        } else if (current && parsed.kind == ProfileLine::Kind::Key) {
            // try_emplace keeps the entry already there, so a later duplicate key changes nothing.
            current->try_emplace(AsciiLower(parsed.name), parsed.valueAsWritten);
        }
        return true;
    });
    return file;
}

std::string ProfileFile::value(const std::string& section, const std::string& key,
                               std::int32_t capacity) const
{
    const auto inSection = sections_.find(AsciiLower(section));
    if (inSection == sections_.end())
        return {};
    const auto entry = inSection->second.find(AsciiLower(key));
    // The stored value may still have trailing blanks; CutValue trims them, which gives the same
    // result as ReadProfileString.
    return entry == inSection->second.end() ? std::string() : CutValue(entry->second, capacity);
}

// Gives the stored value uncut, trailing blanks included. A missing section or key looks the same
// as an empty value.
std::string ProfileFile::wholeValue(const std::string& section, const std::string& key) const
{
    const auto inSection = sections_.find(AsciiLower(section));
    if (inSection == sections_.end())
        return {};
    const auto entry = inSection->second.find(AsciiLower(key));
    return entry == inSection->second.end() ? std::string() : entry->second;
}

} // namespace qvn
