#include "scan/entry_check.h"

#include "local/lowered_names.h"
#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "platform/text_encoding.h"
#include "project/activity_log.h"
#include "scan/crc32.h"
#include "scan/ordered_looks.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace qvn {

namespace {

bool IsMarkedForRemoval(FileStatus status)
{
    return status == FileStatus::Remove || status == FileStatus::Removed;
}

void MarkRemoved(Workspace& ws, std::int32_t index, UpdateLines& lines)
{
    lines.gone(index);
    SetEntryStatus(ws, index, FileStatus::Remove);
}

// A size or time counts as changed only when both of its 32-bit halves differ: a change within
// one half alone goes unseen here and is left to the checksum, which every checked file gets.
bool BothHalvesDiffer(std::int64_t a, std::int64_t b)
{
    const auto difference = static_cast<std::uint64_t>(a ^ b);
    return (difference & 0xFFFFFFFFu) != 0 && (difference >> 32) != 0;
}

// Only a marked file gets its fingerprint refreshed; folders are never compared.
void MarkModified(Workspace& ws, std::int32_t index, const std::string& path, std::int32_t newCrc,
                  UpdateLines& lines)
{
    FileEntry& entry = ws.table.entries[static_cast<std::size_t>(index)];
    lines.modified(index);
    FileLastWriteTime(path, entry.writeTime);
    FileSizeByName(path, entry.size);
    entry.crc32 = newCrc;
    SetEntryStatus(ws, index, FileStatus::Modified); // one report for status and fingerprint
}

using Kind = SiteBoundary::Sighting::Kind;

// Whether the stored size is now the measured one. The file was looked at ahead, here or on the
// pool; what follows from the look is the same either way.
bool CheckFile(Workspace& ws, std::int32_t index, const std::string& path, const FileLook& look,
               UpdateLines& lines)
{
    const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(index)];
    if (look.sighting.kind == Kind::Unseen) {
        lines.skip(look.sighting.unseenAt, look.sighting.reason);
        return false;
    }
    if (look.sighting.kind == Kind::File && look.openError != 0 && look.openError != ENOENT) {
        lines.skip(path, SystemErrorText(look.openError));
        return false;
    }
    if (!look.hasFacts) {
        MarkRemoved(ws, index, lines); // gone, or no file any more
        return false;
    }
    if (IsMarkedForRemoval(entry.status))
        SetEntryStatus(ws, index, FileStatus::Unchanged);
    const bool changed = BothHalvesDiffer(look.facts.size, entry.size) ||
                         BothHalvesDiffer(look.facts.writeTime, entry.writeTime);
    // Every checked file is read, so content changes show even when size and time look the same.
    if (changed || look.crc != entry.crc32)
        MarkModified(ws, index, path, look.crc, lines);
    return entry.size == look.facts.size;
}

} // namespace

void UpdateLines::skip(const std::string& path, const std::string& reason)
{
    const std::size_t skipped = AddPathSeparator(ws_.settings.localFolder).size();
    const std::string line =
        "skip " + ShownText(path.size() > skipped ? path.substr(skipped) : path) + " (" + reason + ")";
    if (!skipsWritten_.insert(line).second)
        return;
    WriteLog(ws_, line);
    ++counts_.skipped;
}

void UpdateLines::added(std::int32_t index)
{
    WriteLog(ws_, "add " + ws_.table.entries[static_cast<std::size_t>(index)].fileName);
    ++counts_.added;
}

void UpdateLines::modified(std::int32_t index)
{
    WriteLog(ws_, "mod " + ws_.table.entries[static_cast<std::size_t>(index)].fileName);
    ++counts_.modified;
}

void UpdateLines::gone(std::int32_t index)
{
    WriteLog(ws_, "del " + ws_.table.entries[static_cast<std::size_t>(index)].fileName);
    ++counts_.gone;
}

std::vector<bool> CheckStoredEntries(Workspace& ws, const SiteBoundary& boundary, UpdateLines& lines,
                                     int threads, const std::function<bool()>& sideWork)
{
    std::vector<bool> measured(static_cast<std::size_t>(ws.table.count()));
    const std::string base = AddPathSeparator(ws.settings.localFolder);
    LoweredNameFinder lowered(ws.settings.localFolder);
    const auto pathOf = [&](const FileEntry& entry) {
        return EntryPathOnDisk(base + entry.fileName, entry, ws.settings.toLowerCase, lowered);
    };
    // Only the entries the pass reads are looked at: files that are not ignored. The pass never
    // marks an entry Ignore, so what is chosen ahead of it stays chosen.
    OrderedLooks looks(
        ws, boundary, threads, static_cast<std::size_t>(ws.table.count()),
        [&](std::size_t i, std::string& path) {
            const FileEntry& entry = ws.table.entries[i];
            if (entry.status == FileStatus::Ignore || entry.folder)
                return false;
            path = pathOf(entry);
            return true;
        },
        sideWork);
    for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i) {
        ws.events.entryInProgress(i, ws.table.count());
        const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(i)];
        if (entry.status == FileStatus::Ignore)
            continue;
        const std::string ownPath = base + entry.fileName;
        const std::string path = pathOf(entry);
        if (!entry.folder) {
            measured[static_cast<std::size_t>(i)] =
                CheckFile(ws, i, path, *looks.look(static_cast<std::size_t>(i)), lines) && path == ownPath;
            continue;
        }
        const SiteBoundary::Sighting sighting = boundary.look(path);
        if (sighting.kind == Kind::Unseen)
            lines.skip(sighting.unseenAt, sighting.reason);
        else if (sighting.kind != Kind::Folder)
            MarkRemoved(ws, i, lines);
        else if (IsMarkedForRemoval(entry.status))
            SetEntryStatus(ws, i, FileStatus::Unchanged);
    }
    return measured;
}

} // namespace qvn
