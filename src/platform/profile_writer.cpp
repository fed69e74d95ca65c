/*
 * Sets one key in the text of a profile file and puts the whole content back in one replacement.
 * The file is read into memory, the line end in use is taken from it, and FindInSection walks its
 * lines with the reader's own classifier to give a byte span. That span is then overwritten,
 * filled with a new line, or, when there is none, a new section goes at the end.
 */
#include "platform/profile_writer.h"

#include "platform/file_ops.h"
#include "platform/file_replacement.h"
#include "platform/profile_reader.h"

#include <optional>
#include <string_view>

namespace qvn {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct LineSpan {
    std::size_t start;      // first byte
    std::size_t contentEnd; // before the line end
    std::size_t end;        // after the line end
};

std::string LineEndOf(std::string_view content)
{
    // The first line feed decides for the whole file; content without one, such as that of a new
    // file, gets CR LF.
    const std::size_t feed = content.find('\n');
    if (feed != std::string_view::npos && (feed == 0 || content[feed - 1] != '\r'))
        return "\n";
    return "\r\n";
}

// Where the key is to be written: the span to replace (empty for an insertion).
struct WritePlace {
    std::size_t start;
    std::size_t end;
    bool found;
};

// Gives nothing when the section is absent. Otherwise the offsets count bytes of content, so the
// caller can edit with them directly.
std::optional<WritePlace> FindInSection(std::string_view content, const std::string& section,
                                        const std::string& key)
{
    bool inSection = false;
    std::optional<std::size_t> insertAt;
    for (std::size_t start = 0; start < content.size();) {
        const std::size_t feed = content.find('\n', start);
        LineSpan line{start, feed == std::string_view::npos ? content.size() : feed,
                      feed == std::string_view::npos ? content.size() : feed + 1};
        if (line.contentEnd > line.start && content[line.contentEnd - 1] == '\r')
            --line.contentEnd;
        std::string_view text = content.substr(line.start, line.contentEnd - line.start);
        // Only the view is shortened, so that the mark does not hide a header on the first line;
        // line.start still counts from the file's first byte.
        if (start == 0 && text.starts_with(kByteOrderMark))
            text.remove_prefix(kByteOrderMark.size());
        const ProfileLine parsed = ClassifyProfileLine(text);
        if (parsed.kind == ProfileLine::Kind::Section) {
            if (inSection)
                break; // a repeated section is never read, so the key belongs in the first
            inSection = !insertAt && ProfileNamesEqual(parsed.name, section);
            if (inSection)
                insertAt = line.end;
        } else if (inSection && parsed.kind == ProfileLine::Kind::Key &&
                   ProfileNamesEqual(parsed.name, key)) {
            // The span stops before the line end, so a rewritten line keeps its own.
            return WritePlace{line.start, line.contentEnd, true};
        } else if (inSection && text.find_first_not_of(" \t") != std::string_view::npos) {
            // Blank lines do not move the insertion point: in "[a]\r\nx=1\r\n\r\n[b]" a new key of
            // a goes in at byte 10, ahead of the empty line.
            insertAt = line.end;
        }
        start = line.end;
    }
    if (!insertAt)
        return std::nullopt;
    return WritePlace{*insertAt, *insertAt, false};
}

} // namespace

bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path)
{
    std::string content;
    if (FileExists(path)) {
        auto read = FileReadAll(path);
        // Giving up here keeps a file that exists but can't be read from being replaced by the new
        // key alone.
        if (!read)
            return false;
        content = std::move(*read);
    }
    const std::string lineEnd = LineEndOf(content);
    const std::string keyLine = key + "=" + value;
    const auto endLine = [&](std::size_t at) {
        // The last line may lack its line end; after "[a]\nx=1" the new key would otherwise be
        // glued to "x=1".
        const bool needsLineEnd = at > 0 && content[at - 1] != '\n';
        return needsLineEnd ? lineEnd : std::string();
    };

    const std::optional<WritePlace> place = FindInSection(content, section, key);
    if (place && place->found) {
        content.replace(place->start, place->end - place->start, keyLine);
    } else if (place) {
        content.insert(place->start, endLine(place->start) + keyLine + lineEnd);
    } else {
        content += endLine(content.size()) + "[" + section + "]" + lineEnd + keyLine + lineEnd;
    }
    return ReplaceFileContents(path, content).has_value();
}

} // namespace qvn
