#include "scan/update_command.h"

#include "platform/file_ops.h"
#include "platform/string_list.h"
#include "platform/system_info.h"
#include "platform/text_encoding.h"
#include "publish/activity_log.h"
#include "scan/crc32.h"
#include "scan/entry_index.h"
#include "scan/folder_walk.h"
#include "scan/lowered_names.h"
#include "scan/unicode_text.h"

#include <chrono>
#include <vector>

namespace qvn {

namespace {

constexpr std::int32_t kMessageFolderMissing = 32;
constexpr std::int32_t kMessageChecking = 43;
constexpr std::int32_t kMessageListing = 44;
constexpr std::int32_t kMessageFolderProgress = 45;
constexpr std::int32_t kMessageFileProgress = 46;
constexpr std::int32_t kMessageDone = 47;
constexpr std::int32_t kMessageNoFiles = 48;

bool IsMarkedForRemoval(FileStatus status)
{
    return status == FileStatus::Remove || status == FileStatus::Removed;
}

std::string StoredName(const Workspace& ws, const std::string& path)
{
    const std::string relative = RelativeName(ws, path);
    return ws.settings.toLowerCase ? LowerCase(relative) : relative;
}

void MarkRemoved(Workspace& ws, std::int32_t index)
{
    WriteLog(ws, "del " + ws.table.entries[static_cast<std::size_t>(index)].fileName);
    SetEntryStatus(ws, index, FileStatus::Remove);
}

// Only a marked file gets its fingerprint refreshed; folders are never compared.
void MarkModified(Workspace& ws, std::int32_t index, const std::string& path, std::int32_t newCrc)
{
    FileEntry& entry = ws.table.entries[static_cast<std::size_t>(index)];
    WriteLog(ws, "mod " + entry.fileName);
    SetEntryStatus(ws, index, FileStatus::Modified);
    FileLastWriteTime(path, entry.dateL, entry.dateH);
    FileSizeByName(path, entry.sizeL, entry.sizeH);
    entry.crc32 = newCrc;
}

void CheckFile(Workspace& ws, std::int32_t index, const std::string& path)
{
    const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(index)];
    if (!FileExists(path)) {
        MarkRemoved(ws, index);
        return;
    }
    if (IsMarkedForRemoval(entry.status))
        SetEntryStatus(ws, index, FileStatus::Unchanged);
    // A size or time counts as changed only when both of its halves differ.
    std::int32_t sizeL = 0, sizeH = 0;
    FileSizeByName(path, sizeL, sizeH);
    bool changed = sizeL != entry.sizeL && sizeH != entry.sizeH;
    if (!changed) {
        std::int32_t timeL = 0, timeH = 0;
        FileLastWriteTime(path, timeL, timeH);
        changed = timeL != entry.dateL && timeH != entry.dateH;
    }
    // Every checked file is read, so content changes show even when size and time look the same.
    const std::int32_t newCrc = FileCrc(path, &ws.screen);
    if (changed || newCrc != entry.crc32)
        MarkModified(ws, index, path, newCrc);
}

// Where an entry lies on the disk. Names stored in lower case may be spelt with capitals there,
// and this file system tells the two apart.
std::string EntryPath(const Workspace& ws, const std::string& base, const FileEntry& entry,
                      LoweredNameFinder& lowered)
{
    const std::string path = base + entry.fileName;
    if (!ws.settings.toLowerCase || (entry.isFolder() ? FolderExists(path) : FileExists(path)))
        return path;
    const std::string onDisk = lowered.find(entry.fileName, entry.isFolder());
    return onDisk.empty() ? path : onDisk;
}

void CheckStoredEntries(Workspace& ws)
{
    const std::string base = AddPathSeparator(ws.settings.localFolder);
    LoweredNameFinder lowered(ws.settings.localFolder);
    for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i) {
        ws.screen.listSetCurrentRow(i);
        const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(i)];
        if (entry.status == FileStatus::Ignore)
            continue;
        const std::string path = EntryPath(ws, base, entry, lowered);
        if (!entry.isFolder())
            CheckFile(ws, i, path);
        else if (!FolderExists(path))
            MarkRemoved(ws, i);
        else if (IsMarkedForRemoval(entry.status))
            SetEntryStatus(ws, i, FileStatus::Unchanged);
    }
}

// The name as the log can show it on one line: control characters and bytes that are not UTF-8
// become their hexadecimal code in angle brackets.
std::string ShownName(const std::string& name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::string_view sequence = std::string_view(name).substr(i, length);
        if (lead >= 0x20 && lead != 0x7F && IsValidUtf8(sequence)) {
            shown += sequence;
            i += sequence.size();
        } else {
            shown += {'<', kHex[lead >> 4], kHex[lead & 0xF], '>'};
            ++i;
        }
    }
    return shown;
}

// The indexes of the two lookups; an entry appended by a pass is found by the passes after it.
struct Lookups {
    explicit Lookups(const FileTable& table)
        : folders(table, EntryIndex::Key::Name), files(table, EntryIndex::Key::NameAndSize),
          ignoredFiles(table, EntryIndex::Key::Name)
    {
        for (std::int32_t i = 0; i <= table.lastIndex; ++i)
            add(table.entries[static_cast<std::size_t>(i)], i);
    }

    void add(const FileEntry& entry, std::int32_t index)
    {
        if (entry.isFolder()) {
            folders.add(index);
            return;
        }
        files.add(index);
        // An ignored file keeps its old size, so it is known by its name alone.
        if (entry.status == FileStatus::Ignore)
            ignoredFiles.add(index);
    }

    bool holdsFile(const std::string& name, std::int32_t sizeL, std::int32_t sizeH) const
    {
        return files.find(name, sizeL, sizeH) >= 0 || ignoredFiles.find(name) >= 0;
    }

    EntryIndex folders;
    EntryIndex files;
    EntryIndex ignoredFiles;
};

void AddNew(Workspace& ws, Lookups& lookups, const std::string& path)
{
    if (!AddFoundEntry(ws, path, ws.settings.toLowerCase))
        return;
    const std::int32_t index = ws.table.lastIndex;
    lookups.add(ws.table.entries[static_cast<std::size_t>(index)], index);
    WriteLog(ws, "add " + ws.table.entries[static_cast<std::size_t>(index)].fileName);
    SetEntryStatus(ws, index, FileStatus::Modified);
}

void AppendFoundEntries(Workspace& ws)
{
    StringList files, folders;
    std::vector<std::string> unstorable;
    std::string pattern = "*";
    const bool anyFile = WalkFolder(ws.settings.localFolder, pattern, -1, files, folders, &unstorable);
    for (const std::string& path : unstorable)
        WriteLog(ws, "skip " + ShownName(RelativeName(ws, path)) +
                         " (a name with a control character, \"\\\" or bytes that are not UTF-8 cannot be "
                         "stored; rename it)");
    if (!anyFile) {
        ws.status.ShowStatus(ws.language.LanguageText(kMessageNoFiles));
        return;
    }

    Lookups lookups(ws.table);
    const std::string lastFolder = std::to_string(folders.lastIndex);
    for (int j = 1; j <= folders.lastIndex; ++j) {
        ws.status.ShowStatus(
            ws.language.LanguageTextArgs(kMessageFolderProgress, {std::to_string(j), lastFolder}));
        std::string& folder = folders.entries[static_cast<std::size_t>(j)];
        folder = RemovePathSeparator(folder);
        if (lookups.folders.find(StoredName(ws, folder)) < 0)
            AddNew(ws, lookups, folder);
    }
    const std::string lastFile = std::to_string(files.lastIndex);
    for (int j = 0; j <= files.lastIndex; ++j) {
        ws.status.ShowStatus(
            ws.language.LanguageTextArgs(kMessageFileProgress, {std::to_string(j), lastFile}));
        const std::string& file = files.entries[static_cast<std::size_t>(j)];
        std::int32_t sizeL = 0, sizeH = 0;
        FileSizeByName(file, sizeL, sizeH);
        if (!lookups.holdsFile(StoredName(ws, file), sizeL, sizeH))
            AddNew(ws, lookups, file);
    }
    RenderList(ws);
    ws.status.ShowStatus(ws.language.LanguageText(kMessageDone));
}

void WriteEndLine(Workspace& ws, LocalTime start)
{
    const LocalTime end = std::chrono::system_clock::now();
    WriteLog(ws, "update ende  " + TimeStamp(end) + "  (" + ElapsedText(start, end) + ")");
}

} // namespace

std::string RelativeName(const Workspace& ws, const std::string& path)
{
    const std::size_t skipped = ws.settings.localFolder.size() + 1;
    return skipped < path.size() ? path.substr(skipped) : std::string();
}

bool AddFoundEntry(Workspace& ws, const std::string& path, bool toLowerCase)
{
    FileEntry entry;
    entry.status = FileStatus::Unchanged;
    const std::string relative = RelativeName(ws, path);
    entry.fileName = toLowerCase ? LowerCase(relative) : relative;
    if (FileExists(path)) {
        FileSizeByName(path, entry.sizeL, entry.sizeH);
        entry.crc32 = FileCrc(path, &ws.screen);
    } else if (FolderExists(path)) {
        entry.sizeL = entry.sizeH = entry.crc32 = -1;
    } else {
        return false;
    }
    FileLastWriteTime(path, entry.dateL, entry.dateH);
    AddEntry(ws.table, entry);
    return true;
}

void RunUpdateCommand(Workspace& ws)
{
    if (ws.settings.localFolder.empty())
        return;
    ws.projectClean = false;
    ShowFileList(ws);
    ws.showingLog = false;
    const LocalTime start = std::chrono::system_clock::now();
    WriteLog(ws, "update start " + TimeStamp(start));

    // A folder that is not there (a typo, a disk not mounted) is no empty site: marking every entry
    // for removal would have the next upload delete the whole site on the server.
    if (!FolderExists(ws.settings.localFolder)) {
        ws.status.ShowStatus(ws.settings.localFolder + ": " +
                             ws.language.LanguageText(kMessageFolderMissing));
        WriteEndLine(ws, start);
        return;
    }

    ws.status.ShowStatus(ws.language.LanguageText(kMessageChecking));
    ws.screen.setInputEnabled(false);
    CheckStoredEntries(ws);
    ws.status.ShowStatus(ws.language.LanguageText(kMessageListing));
    AppendFoundEntries(ws);
    WriteEndLine(ws, start);
    ws.screen.setInputEnabled(true);
}

} // namespace qvn
