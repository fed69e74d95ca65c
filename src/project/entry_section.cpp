#include "project/entry_section.h"

#include "platform/profile_reader.h"
#include "project/entry_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace qvn {

namespace {

// The shortest line an entry can have: "0=" and six one-character fields before a one-character name.
constexpr std::size_t kShortestEntryLine = sizeof("0=0;0;0;0;0;0;a\n") - 1;

using EntryParser = bool (*)(std::string_view, FileEntry&);

// Calls visit(line, start, next) for each line of text until visit returns false: the offsets of
// the line and of the one after it.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit)
{
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lineEnd = std::min(text.find('\n', start), text.size());
        const std::size_t next = std::min(lineEnd + 1, text.size());
        if (!visit(text.substr(start, lineEnd - start), start, next))
            return;
        start = next;
    }
}

bool IsSectionHead(std::string_view line)
{
    // Entry lines begin with a digit: the full look is only for lines that may be a head.
    const auto first = line.find_first_not_of(" \t\r");
    return first != std::string_view::npos && line[first] == '[' &&
           ClassifyProfileLine(line).kind == ProfileLine::Kind::Section;
}

// What a line under a number is: the entry, or a line that goes with it.
enum class LineKind { Entry, Stamp, NewMark };
constexpr std::size_t kLineKinds = 3;

struct NumberedLine {
    std::int32_t number;
    std::string_view value;
    LineKind kind;
};

// A key line under a plain decimal number no higher than highest, or under the key of that
// number's server stamp or mark (in any case, as every key): the names a lookup by number finds.
std::optional<NumberedLine> NumberedLineOf(std::string_view line, std::int32_t highest)
{
    const ProfileLine parsed = ClassifyProfileLine(line);
    if (parsed.kind != ProfileLine::Kind::Key)
        return std::nullopt;
    const std::string_view name = parsed.name;
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    const std::string_view digits = name.substr(0, static_cast<std::size_t>(end - name.data()));
    if (error != std::errc() || number < 0 || number > highest || digits.starts_with('-') ||
        (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    if (digits.size() == name.size())
        return NumberedLine{number, parsed.valueAsWritten, LineKind::Entry};
    if (ProfileNamesEqual(name, ServerStampKey(number)))
        return NumberedLine{number, parsed.valueAsWritten, LineKind::Stamp};
    if (ProfileNamesEqual(name, NewEntryKey(number)))
        return NumberedLine{number, parsed.valueAsWritten, LineKind::NewMark};
    return std::nullopt;
}

bool LookedFor(const NumberedLine& line, const EntryLineKinds& kinds)
{
    return line.kind == LineKind::Entry || (line.kind == LineKind::Stamp ? kinds.stamps : kinds.newMarks);
}

// A stamp or mark line into the entry it goes with.
void TakeInto(FileEntry& entry, const NumberedLine& line)
{
    if (line.kind == LineKind::Stamp)
        ParseServerStamp(line.value, entry.serverStamp); // one that cannot be read is no stamp
    else
        entry.neverUploaded = line.value == "1";
}

void ReserveForLines(FileTable& table, std::size_t bytes, std::int32_t highest)
{
    // A count in the file is only a claim: the lines present bound it too.
    const auto fitting = static_cast<std::int64_t>(bytes / kShortestEntryLine) + 1;
    const std::int64_t numbers = static_cast<std::int64_t>(highest) + 1;
    ReserveEntries(table, static_cast<std::int32_t>(std::clamp<std::int64_t>(
                              std::min(fitting, numbers), 0, std::numeric_limits<std::int32_t>::max() - 1)));
}

// Sorted by number, only the first line of each number kept: the one a lookup by number finds.
void KeepFirstOfEachNumber(std::vector<NumberedLine>& lines)
{
    // Lines of one number keep the file's order: their values lie in one text, the first line's
    // first. (No std::stable_sort: clang takes the temporary buffer behind it as deprecated.)
    std::sort(lines.begin(), lines.end(), [](const NumberedLine& a, const NumberedLine& b) {
        return a.number != b.number ? a.number < b.number : std::less<>()(a.value.data(), b.value.data());
    });
    lines.erase(
        std::unique(lines.begin(), lines.end(),
                    [](const NumberedLine& a, const NumberedLine& b) { return a.number == b.number; }),
        lines.end());
}

// Lines out of the order a save writes them in (edited by hand, or hostile): gathered by kind and
// put in their numbers' order first, so the table is the same as for the lines in order.
void ReadInNumberOrder(FileTable& table, std::string_view lines, std::int32_t highest, EntryLineKinds kinds,
                       EntryParser parse)
{
    std::array<std::vector<NumberedLine>, kLineKinds> byKind;
    ForEachLine(lines, [&](std::string_view line, std::size_t, std::size_t) {
        if (const auto found = NumberedLineOf(line, highest); found && LookedFor(*found, kinds))
            byKind[static_cast<std::size_t>(found->kind)].push_back(*found);
        return true;
    });
    for (auto& kind : byKind)
        KeepFirstOfEachNumber(kind);
    std::array<std::size_t, kLineKinds> next{};
    ClearTable(table);
    ReserveEntries(table, static_cast<std::int32_t>(byKind[0].size()));
    for (const NumberedLine& line : byKind[0]) {
        FileEntry entry; // nothing of the entry before
        if (!parse(line.value, entry))
            continue;
        for (std::size_t kind = 1; kind < kLineKinds; ++kind) {
            const auto& others = byKind[kind];
            while (next[kind] < others.size() && others[next[kind]].number < line.number)
                ++next[kind];
            if (next[kind] < others.size() && others[next[kind]].number == line.number)
                TakeInto(entry, others[next[kind]]);
        }
        AddEntry(table, std::move(entry));
    }
}

} // namespace

EntrySection FindEntrySection(std::string_view text)
{
    EntrySection section{text.size(), text.size(), text.size()};
    bool inSection = false;
    ForEachLine(text, [&](std::string_view line, std::size_t start, std::size_t next) {
        if (inSection) {
            if (!IsSectionHead(line))
                return true;
            section.end = start;
            return false;
        }
        const ProfileLine parsed = ClassifyProfileLine(line);
        if (parsed.kind == ProfileLine::Kind::Section && ProfileNamesEqual(parsed.name, "files")) {
            section.head = start;
            section.lines = next;
            inSection = true;
        }
        return true;
    });
    return section;
}

void ReadEntryLines(Workspace& ws, std::string_view lines, std::int32_t highest, EntryLineKinds kinds,
                    const std::string& progressPrefix)
{
    const EntryParser parse = kinds.olderLayout ? ParseOlderEntryLine : ParseEntryLine;
    ReserveForLines(ws.table, lines.size(), highest);
    int previousPercent = 0;
    int currentPercent = 0;
    // This pass takes the order a save writes: numbers rising, the lines of an entry right behind it.
    std::int32_t lastNumber = -1;
    bool lastAdded = false;
    std::array<bool, kLineKinds> lastHas{};
    bool asWritten = true;
    FileEntry entry;
    ForEachLine(lines, [&](std::string_view line, std::size_t, std::size_t next) {
        // Progress through the section's bytes: how many lines there are is known only at the end.
        const auto perMille =
            static_cast<int>(static_cast<double>(next) * 1000.0 / static_cast<double>(lines.size()));
        ws.status.ShowProgress(previousPercent, currentPercent, perMille - 1, 999, progressPrefix);
        const auto numbered = NumberedLineOf(line, highest);
        if (!numbered || !LookedFor(*numbered, kinds))
            return true;
        const bool isEntry = numbered->kind == LineKind::Entry;
        if (isEntry ? numbered->number <= lastNumber : numbered->number != lastNumber) {
            asWritten = false;
            return false;
        }
        if (!isEntry) {
            const auto kind = static_cast<std::size_t>(numbered->kind);
            if (lastAdded && !lastHas[kind])
                TakeInto(ws.table.entries[static_cast<std::size_t>(ws.table.lastIndex)], *numbered);
            lastHas[kind] = true;
            return true;
        }
        lastNumber = numbered->number;
        lastHas = {};
        lastAdded = parse(numbered->value, entry);
        if (lastAdded)
            AddEntry(ws.table, std::move(entry));
        return true;
    });
    if (!asWritten)
        ReadInNumberOrder(ws.table, lines, highest, kinds, parse);
}

} // namespace qvn
