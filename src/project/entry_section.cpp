#include "project/entry_section.h"

#include "platform/profile_reader.h"
#include "project/entry_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qvn {

namespace {

// The shortest line an entry can have: "0=" and six one-character fields before a one-character name.
constexpr std::size_t kShortestEntryLine = sizeof("0=0;0;0;0;0;0;a\n") - 1;

using EntryParser = bool (*)(std::string_view, FileEntry&);

// Sections smaller than two of these are read on one thread; larger ones on one thread per share.
constexpr std::size_t kBytesPerThread = 256 << 10;
constexpr int kMostThreads = 8;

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

// What one run of the section's lines told when read as a save writes them.
struct RunOfLines {
    bool asWritten = true;
    std::int32_t lastNumber = -1; // of its last entry line; -1 when it has none
};

// The lines in the order a save writes them: numbers rising, the lines of an entry right behind it,
// every entry's number below below. take(number, value) parses an entry's own line and tells
// whether it was taken; its stamp and mark go into entryOf(number). Stops at the first line out of
// that order. progress(next) is told each line's end.
template <typename Take, typename EntryOf, typename Progress>
RunOfLines ReadLinesAsWritten(std::string_view lines, std::int32_t highest, std::int64_t below,
                              EntryLineKinds kinds, Take take, EntryOf entryOf, Progress progress)
{
    RunOfLines run;
    bool lastAdded = false;
    std::array<bool, kLineKinds> lastHas{};
    ForEachLine(lines, [&](std::string_view line, std::size_t, std::size_t next) {
        progress(next);
        const auto numbered = NumberedLineOf(line, highest);
        if (!numbered || !LookedFor(*numbered, kinds))
            return true;
        const bool isEntry = numbered->kind == LineKind::Entry;
        if (isEntry ? numbered->number <= run.lastNumber || numbered->number >= below
                    : numbered->number != run.lastNumber) {
            run.asWritten = false;
            return false;
        }
        if (!isEntry) {
            const auto kind = static_cast<std::size_t>(numbered->kind);
            if (lastAdded && !lastHas[kind])
                TakeInto(entryOf(run.lastNumber), *numbered);
            lastHas[kind] = true;
            return true;
        }
        run.lastNumber = numbered->number;
        lastHas = {};
        lastAdded = take(numbered->number, numbered->value);
        return true;
    });
    return run;
}

// Where a run of lines begins, and the number of its first entry.
struct RunStart {
    std::size_t offset;
    std::int32_t number;
};

// The first line behind offset's line under a plain number (an entry's own line), so the stamp and
// mark lines behind an entry stay in the entry's run; none when there is no such line.
std::optional<RunStart> StartOfRunAfter(std::string_view lines, std::size_t offset, std::int32_t highest)
{
    for (std::size_t start = std::min(lines.find('\n', offset), lines.size() - 1) + 1;
         start < lines.size();) {
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        const auto numbered = NumberedLineOf(lines.substr(start, end - start), highest);
        if (numbered && numbered->kind == LineKind::Entry)
            return RunStart{start, numbered->number};
        start = end + 1;
    }
    return std::nullopt;
}

// A large section as a save writes it, read on several threads: every entry line's number is its
// slot in the table, which the count of a saved file sizes once, so each run of lines is parsed
// straight into its place; the slots of lines that fail their layout are closed up afterwards.
// False, with the table emptied, when the lines are not in that order or their numbers do not all
// fit the table: the caller reads them otherwise.
bool ReadInSlotsByNumber(Workspace& ws, std::string_view lines, std::int32_t highest, EntryLineKinds kinds,
                         EntryParser parse, int threads, const std::string& progressPrefix)
{
    // Each run takes the numbers from its first entry's up to the next run's: no slot is written by
    // two threads, whatever the file holds.
    std::vector<RunStart> starts{{0, 0}};
    for (int i = 1; i < threads; ++i) {
        const std::size_t share =
            lines.size() * static_cast<std::size_t>(i) / static_cast<std::size_t>(threads);
        const auto start = StartOfRunAfter(lines, std::max(starts.back().offset, share), highest);
        if (!start)
            break;
        if (start->number <= starts.back().number)
            return false; // not as a save writes them
        starts.push_back(*start);
    }
    starts.push_back({lines.size(), highest + 1});
    FileTable& table = ws.table;
    const auto slots = static_cast<std::size_t>(highest) + 1;
    table.entries.assign(slots + 1, FileEntry());
    std::vector<char> taken(slots, 0);
    std::vector<RunOfLines> runs(starts.size() - 1);
    const auto readRun = [&](std::size_t r, auto progress) {
        const auto slot = [&](std::int32_t number) -> FileEntry& {
            return table.entries[static_cast<std::size_t>(number)];
        };
        runs[r] = ReadLinesAsWritten(
            lines.substr(starts[r].offset, starts[r + 1].offset - starts[r].offset), highest,
            r + 1 < runs.size() ? starts[r + 1].number : std::int64_t{highest} + 1, kinds,
            [&](std::int32_t number, std::string_view value) {
                const bool parsed = parse(value, slot(number));
                taken[static_cast<std::size_t>(number)] = parsed;
                return parsed;
            },
            slot, progress);
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t r = 1; r < runs.size(); ++r)
            helpers.emplace_back([&, r] { readRun(r, [](std::size_t) {}); });
        // The runs go at about the same pace: the first one's share done tells the whole.
        int previousPercent = 0;
        int currentPercent = 0;
        const double share = static_cast<double>(starts[1].offset);
        readRun(0, [&](std::size_t next) {
            const auto perMille = static_cast<int>(static_cast<double>(next) * 1000.0 / share);
            ws.status.ShowProgress(previousPercent, currentPercent, perMille - 1, 999, progressPrefix);
        });
    }
    if (!std::ranges::all_of(runs, &RunOfLines::asWritten)) {
        ClearTable(table);
        return false;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots; ++i) {
        if (!taken[i])
            continue;
        if (kept != i)
            table.entries[kept] = std::exchange(table.entries[i], FileEntry());
        ++kept;
    }
    for (std::size_t i = kept; i < slots; ++i)
        table.entries[i] = FileEntry(); // what failed its layout half parsed
    table.lastIndex = static_cast<std::int32_t>(kept) - 1;
    return true;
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
    const int threads =
        std::min(static_cast<int>(lines.size() / kBytesPerThread),
                 std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostThreads));
    // Only a count the lines could hold sizes the table: a claim beyond them reads as below.
    if (threads > 1 && static_cast<std::uint64_t>(highest) + 1 <= lines.size() / kShortestEntryLine &&
        ReadInSlotsByNumber(ws, lines, highest, kinds, parse, threads, progressPrefix))
        return;
    ReserveForLines(ws.table, lines.size(), highest);
    int previousPercent = 0;
    int currentPercent = 0;
    FileEntry entry;
    const RunOfLines run = ReadLinesAsWritten(
        lines, highest, std::int64_t{highest} + 1, kinds,
        [&](std::int32_t, std::string_view value) {
            if (!parse(value, entry))
                return false;
            AddEntry(ws.table, std::move(entry));
            return true;
        },
        [&](std::int32_t) -> FileEntry& {
            return ws.table.entries[static_cast<std::size_t>(ws.table.lastIndex)];
        },
        [&](std::size_t next) {
            // Progress through the section's bytes: how many lines there are is known only at the end.
            const auto perMille =
                static_cast<int>(static_cast<double>(next) * 1000.0 / static_cast<double>(lines.size()));
            ws.status.ShowProgress(previousPercent, currentPercent, perMille - 1, 999, progressPrefix);
        });
    if (!run.asWritten)
        ReadInNumberOrder(ws.table, lines, highest, kinds, parse);
}

} // namespace qvn
