#include "scan/entry_check.h"

#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "project/activity_log.h"
#include "scan/crc32.h"
#include "local/lowered_names.h"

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

// Whether the stored size is now the measured one.
bool CheckFile(Workspace& ws, std::int32_t index, const std::string& path)
{
    const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(index)];
    // Existence, size and time from one query of the open file spare three lookups of the path
    // per file; only a file that cannot be opened is asked for by name.
    const FileHandle file = FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting);
    FileFacts facts;
    const bool opened = FileFactsByHandle(file, facts);
    const bool exists = opened ? !facts.folder : FileExists(path);
    if (!exists) {
        FileClose(file);
        MarkRemoved(ws, index);
        return false;
    }
    if (IsMarkedForRemoval(entry.status))
        SetEntryStatus(ws, index, FileStatus::Unchanged);
    std::int64_t size = facts.size, writeTime = facts.writeTime;
    if (!opened) {
        FileSizeByName(path, size);
        FileLastWriteTime(path, writeTime);
    }
    const bool changed = BothHalvesDiffer(size, entry.size) || BothHalvesDiffer(writeTime, entry.writeTime);
    // Every checked file is read, so content changes show even when size and time look the same.
    const std::int32_t newCrc = opened ? FileCrcOfHandle(file, &ws.screen) : -1;
    FileClose(file);
    if (changed || newCrc != entry.crc32)
        MarkModified(ws, index, path, newCrc);
    return entry.size == size;
}

} // namespace

std::vector<bool> CheckStoredEntries(Workspace& ws)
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
        if (!entry.folder)
            measured[static_cast<std::size_t>(i)] = CheckFile(ws, i, path) && path == ownPath;
        else if (!FolderExists(path))
            MarkRemoved(ws, i);
        else if (IsMarkedForRemoval(entry.status))
            SetEntryStatus(ws, i, FileStatus::Unchanged);
    }
    return measured;
}

} // namespace qvn
