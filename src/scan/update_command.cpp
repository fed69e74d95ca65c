#include "scan/update_command.h"

#include "platform/file_ops.h"
#include "platform/string_list.h"
#include "platform/system_info.h"
#include "platform/text_encoding.h"
#include "project/activity_log.h"
#include "scan/crc32.h"
#include "scan/entry_check.h"
#include "scan/entry_index.h"
#include "local/folder_walk.h"
#include "local/unicode_text.h"

#include <chrono>
#include <vector>

namespace qvn {

namespace {

std::string StoredName(const Workspace& ws, const std::string& relative)
{
    return ws.settings.toLowerCase ? LowerCase(relative) : relative;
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

// The two lookups by name; an entry appended by a pass is found by the passes after it.
struct Lookups {
    explicit Lookups(const FileTable& entries) : table(entries), folders(entries), files(entries)
    {
        for (std::int32_t i = 0; i <= entries.lastIndex; ++i)
            add(i);
    }

    void add(std::int32_t index)
    {
        (table.entries[static_cast<std::size_t>(index)].folder ? folders : files).add(index);
    }

    const FileEntry& entry(std::int32_t index) const
    {
        return table.entries[static_cast<std::size_t>(index)];
    }

    const FileTable& table;
    EntryIndex folders;
    EntryIndex files;
};

void AddNew(Workspace& ws, Lookups& lookups, const std::string& path)
{
    if (!AddFoundEntry(ws, path, ws.settings.toLowerCase))
        return;
    const std::int32_t index = ws.table.lastIndex;
    lookups.add(index);
    WriteLog(ws, "add " + ws.table.entries[static_cast<std::size_t>(index)].fileName);
    SetEntryStatus(ws, index, FileStatus::Modified);
}

// A found file is known when an entry has its name and its size. An ignored entry keeps its old
// size, so it is known by its name alone. An entry the check pass has just measured at this very
// path has the size the file has, which spares asking for it again.
bool IsKnownFile(const Lookups& lookups, const std::vector<bool>& measured, const std::string& path,
                 const std::string& name, bool atOwnPath)
{
    const auto measuredOrIgnored = [&](std::int32_t i) {
        const auto slot = static_cast<std::size_t>(i);
        return lookups.entry(i).status == FileStatus::Ignore ||
               (atOwnPath && slot < measured.size() && measured[slot]);
    };
    if (lookups.files.find(name, measuredOrIgnored) >= 0)
        return true;
    if (lookups.files.find(name) < 0)
        return false; // a new name: no size to compare with
    std::int64_t size = 0;
    FileSizeByName(path, size);
    return lookups.files.find(name, [&](std::int32_t i) { return lookups.entry(i).size == size; }) >= 0;
}

// The folder and file passes over what the walk finds; false when it found no file.
bool AppendFoundEntries(Workspace& ws, const std::vector<bool>& measured)
{
    std::vector<FoundFile> files;
    StringList folders;
    std::vector<std::string> unstorable;
    std::string pattern = "*";
    const bool anyFile = WalkFolder(ws.settings.localFolder, pattern, -1, files, folders, &unstorable);
    for (const std::string& path : unstorable)
        WriteLog(ws, "skip " + ShownName(RelativeName(ws, path)) +
                         " (a name with a control character, \"\\\" or bytes that are not UTF-8 cannot be "
                         "stored; rename it)");
    if (!anyFile)
        return false;

    Lookups lookups(ws.table);
    const std::string lastFolder = std::to_string(folders.lastIndex);
    for (int j = 1; j <= folders.lastIndex; ++j) {
        ws.status.ShowStatus(
            ws.language.LanguageTextArgs(Message::UpdateFolderProgress, {std::to_string(j), lastFolder}));
        // Kept with its separator in the list: the paths of the files are built on it.
        const std::string folder = RemovePathSeparator(folders.entries[static_cast<std::size_t>(j)]);
        if (lookups.folders.find(StoredName(ws, RelativeName(ws, folder))) < 0)
            AddNew(ws, lookups, folder);
    }
    const std::string lastFile = std::to_string(files.size() - 1);
    for (std::size_t j = 0; j < files.size(); ++j) {
        ws.status.ShowStatus(
            ws.language.LanguageTextArgs(Message::UpdateFileProgress, {std::to_string(j), lastFile}));
        const std::string file = FoundFilePath(folders, files[j]);
        const std::string relative = RelativeName(ws, file);
        const std::string name = StoredName(ws, relative);
        if (!IsKnownFile(lookups, measured, file, name, name == relative))
            AddNew(ws, lookups, file);
    }
    return true;
}

void MakeFolderEntry(FileEntry& entry)
{
    entry.folder = true;
    entry.size = -1;
    entry.crc32 = -1;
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
    // Kind, size and time from one query of the open file, as the check pass does; only what
    // cannot be opened is asked for by name.
    const FileHandle file = FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting);
    FileFacts facts;
    if (FileFactsByHandle(file, facts)) {
        if (!facts.folder) {
            entry.size = facts.size;
            entry.crc32 = FileCrcOfHandle(file, &ws.screen);
        } else {
            MakeFolderEntry(entry);
        }
        entry.writeTime = facts.writeTime;
        FileClose(file);
    } else {
        FileClose(file);
        if (FileExists(path)) {
            FileSizeByName(path, entry.size);
            entry.crc32 = -1; // there, but not to be read
        } else if (FolderExists(path)) {
            MakeFolderEntry(entry);
        } else {
            return false;
        }
        FileLastWriteTime(path, entry.writeTime);
    }
    AddEntry(ws.table, entry);
    return true;
}

void RunUpdateCommand(Workspace& ws)
{
    if (ws.settings.localFolder.empty())
        return;
    ws.projectClean = false;
    // The check pass goes through the list in table order: sorted, and in front.
    SortTable(ws);
    ws.events.viewWanted(ProjectView::FileList);
    const LocalTime start = std::chrono::system_clock::now();
    WriteLog(ws, "update start " + TimeStamp(start));

    // A folder that is not there (a typo, a disk not mounted) is no empty site: marking every entry
    // for removal would have the next upload delete the whole site on the server.
    if (!FolderExists(ws.settings.localFolder)) {
        ws.status.ShowStatus(ws.settings.localFolder + ": " +
                             ws.language.LanguageText(Message::LocalFolderMissing));
        WriteEndLine(ws, start);
        return;
    }

    ws.status.ShowStatus(ws.language.LanguageText(Message::UpdateChecking));
    ws.screen.setInputEnabled(false);
    const std::vector<bool> measured = CheckStoredEntries(ws);
    ws.status.ShowStatus(ws.language.LanguageText(Message::UpdateListing));
    if (AppendFoundEntries(ws, measured)) {
        SortTable(ws);
        ws.status.ShowStatus(ws.language.LanguageText(Message::RunDone));
    } else {
        ws.status.ShowStatus(ws.language.LanguageText(Message::UpdateFoundNoFiles));
    }
    WriteEndLine(ws, start);
    ws.screen.setInputEnabled(true);
}

} // namespace qvn
