#include "scan/entry_check.h"

#include "local/lowered_names.h"
#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "platform/text_encoding.h"
#include "project/activity_log.h"
#include "scan/crc32.h"

#include <cerrno>
#include <cstring>

namespace qvn {

namespace {

bool IsMarkedForRemoval(FileStatus status)
{
    return status == FileStatus::Remove || status == FileStatus::Removed;
}

void MarkRemoved(Workspace& ws, std::int32_t index)
{
    WriteLog(ws, "del " + ws.table.entries[static_cast<std::size_t>(index)].fileName);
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
void MarkModified(Workspace& ws, std::int32_t index, const std::string& path, std::int32_t newCrc)
{
    FileEntry& entry = ws.table.entries[static_cast<std::size_t>(index)];
    WriteLog(ws, "mod " + entry.fileName);
    FileLastWriteTime(path, entry.writeTime);
    FileSizeByName(path, entry.size);
    entry.crc32 = newCrc;
    SetEntryStatus(ws, index, FileStatus::Modified); // one report for status and fingerprint
}

using Kind = SiteBoundary::Sighting::Kind;

// Whether the stored size is now the measured one.
bool CheckFile(Workspace& ws, std::int32_t index, const std::string& path, const SiteBoundary& boundary,
               SkipLines& skips)
{
    const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(index)];
    const SiteBoundary::Sighting sighting = boundary.look(path);
    if (sighting.kind == Kind::Unseen) {
        skips.write(sighting.unseenAt, sighting.reason);
        return false;
    }
    // Opened without waiting, so a FIFO or device put in its place cannot hold the run.
    bool notRegular = false;
    const OwnedFile file = sighting.kind == Kind::File ? OpenSiteFile(path, notRegular) : OwnedFile();
    FileFacts facts;
    if (sighting.kind == Kind::File && !file && !notRegular && errno != ENOENT) {
        skips.write(path, std::strerror(errno));
        return false;
    }
    if (!FileFactsByHandle(file.get(), facts)) {
        MarkRemoved(ws, index); // gone, or no file any more
        return false;
    }
    if (IsMarkedForRemoval(entry.status))
        SetEntryStatus(ws, index, FileStatus::Unchanged);
    const bool changed =
        BothHalvesDiffer(facts.size, entry.size) || BothHalvesDiffer(facts.writeTime, entry.writeTime);
    // Every checked file is read, so content changes show even when size and time look the same.
    const std::int32_t newCrc = FileCrcOfHandle(file.get(), &ws.screen);
    if (changed || newCrc != entry.crc32)
        MarkModified(ws, index, path, newCrc);
    return entry.size == facts.size;
}

} // namespace

void SkipLines::write(const std::string& path, const std::string& reason)
{
    const std::size_t skipped = AddPathSeparator(ws_.settings.localFolder).size();
    const std::string line =
        "skip " + ShownText(path.size() > skipped ? path.substr(skipped) : path) + " (" + reason + ")";
    if (written_.insert(line).second)
        WriteLog(ws_, line);
}

std::vector<bool> CheckStoredEntries(Workspace& ws, const SiteBoundary& boundary, SkipLines& skips)
{
    std::vector<bool> measured(static_cast<std::size_t>(ws.table.count()));
    const std::string base = AddPathSeparator(ws.settings.localFolder);
    LoweredNameFinder lowered(ws.settings.localFolder);
    for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i) {
        ws.events.entryInProgress(i, ws.table.count());
        const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(i)];
        if (entry.status == FileStatus::Ignore)
            continue;
        const std::string ownPath = base + entry.fileName;
        const std::string path = EntryPathOnDisk(ownPath, entry, ws.settings.toLowerCase, lowered);
        if (!entry.folder) {
            measured[static_cast<std::size_t>(i)] =
                CheckFile(ws, i, path, boundary, skips) && path == ownPath;
            continue;
        }
        const SiteBoundary::Sighting sighting = boundary.look(path);
        if (sighting.kind == Kind::Unseen)
            skips.write(sighting.unseenAt, sighting.reason);
        else if (sighting.kind != Kind::Folder)
            MarkRemoved(ws, i);
        else if (IsMarkedForRemoval(entry.status))
            SetEntryStatus(ws, i, FileStatus::Unchanged);
    }
    return measured;
}

} // namespace qvn
