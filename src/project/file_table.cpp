#include "project/file_table.h"

#include "platform/ascii_text.h"

#include <algorithm>
#include <utility>

namespace qvn {

namespace {

constexpr std::size_t kInitialSlots = 64;

// The next slot, the table grown where it is full; one slot always stays free beyond the last.
FileEntry& NextSlot(FileTable& table)
{
    if (table.entries.empty())
        table.entries.resize(kInitialSlots);
    ++table.lastIndex;
    const auto upperIndex = static_cast<std::int64_t>(table.entries.size()) - 1;
    if (table.lastIndex >= upperIndex)
        table.entries.resize(static_cast<std::size_t>(upperIndex * 2 + 1));
    return table.entries[static_cast<std::size_t>(table.lastIndex)];
}

} // namespace

void ClearTable(FileTable& table)
{
    // A fresh vector, so the storage of a large earlier project is given back.
    table.entries = std::vector<FileEntry>(kInitialSlots);
    table.lastIndex = -1;
}

void AddEntry(FileTable& table, const FileEntry& entry)
{
    NextSlot(table) = entry;
}

void AddEntry(FileTable& table, FileEntry&& entry)
{
    NextSlot(table) = std::move(entry);
}

void ReserveEntries(FileTable& table, std::int32_t count)
{
    const auto slots = static_cast<std::size_t>(count) + 1;
    if (count >= 0 && table.entries.size() < slots)
        table.entries.resize(slots);
}

void SortEntriesByName(FileTable& table)
{
    const std::int64_t n = table.count();
    if (n <= 1)
        return;
    auto& entries = table.entries;
    // Update sorts before and after its passes, which mostly leave the order as it was. Nothing
    // moves in a sorted table, equal names included, so the check alone gives the same order.
    if (std::is_sorted(entries.begin(), entries.begin() + n,
                       [](const FileEntry& a, const FileEntry& b) { return a.fileName < b.fileName; }))
        return;
    std::int64_t gap = 1;
    while (gap <= n)
        gap = 3 * gap + 1;
    do {
        gap /= 3;
        for (std::int64_t i = gap; i < n; ++i) {
            FileEntry moving = std::move(entries[i]);
            std::int64_t j = i;
            // std::string compares bytes as unsigned: binary order, a prefix first.
            while (j >= gap && entries[j - gap].fileName > moving.fileName) {
                entries[j] = std::move(entries[j - gap]);
                j -= gap;
            }
            entries[j] = std::move(moving);
        }
    } while (gap > 1);
}

char StatusCharacter(FileStatus status)
{
    switch (status) {
    case FileStatus::Ignore:
        return 'I';
    case FileStatus::Unchanged:
        return '-';
    case FileStatus::Modified:
        return 'M';
    case FileStatus::Remove:
        return 'X';
    case FileStatus::Removed:
        return '+';
    }
    return ' ';
}

std::string ListLine(const FileEntry& entry)
{
    std::string line;
    line.reserve(entry.fileName.size() + 3);
    line += entry.folder ? 'd' : '-';
    line += StatusCharacter(entry.status);
    line += ' ';
    line += entry.fileName;
    return line;
}

bool IsSafeFileName(std::string_view name)
{
    if (HasControlCharacter(name))
        return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        // By hand: find_first_of would look each character up in the separators with a call.
        if (i < name.size() && name[i] != '\\' && name[i] != '/')
            continue;
        const std::string_view part = name.substr(start, i - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace qvn
