#include "scan/update_command.h"

#include "local/folder_walk.h"
#include "local/lowered_names.h"
#include "local/unicode_text.h"
#include "platform/file_ops.h"
#include "platform/path_names.h"
#include "platform/string_list.h"
#include "platform/system_info.h"
#include "platform/text_encoding.h"
#include "project/activity_log.h"
#include "project/project_lock.h"
#include "project/upload_journal.h"
#include "scan/checksum_pool.h"
#include "scan/crc32.h"
#include "scan/entry_check.h"
#include "scan/entry_index.h"
#include "scan/ordered_looks.h"
#include "scan/pass_progress.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qvn {

namespace {

std::string StoredName(const Workspace& ws, const std::string& relative)
{
    return ws.settings.toLowerCase ? LowerCase(relative) : relative;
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

void AddNew(Workspace& ws, Lookups& lookups, const std::string& path, UpdateLines& lines)
{
    std::string unreadable;
    if (!AddFoundEntry(ws, path, ws.settings.toLowerCase, &unreadable)) {
        if (!unreadable.empty())
            lines.skip(path, unreadable);
        return;
    }
    const std::int32_t index = ws.table.lastIndex;
    lookups.add(index);
    lines.added(index);
    ws.table.entries[static_cast<std::size_t>(index)].neverUploaded = true;
    SetEntryStatus(ws, index, FileStatus::Modified);
}

// A found file is known when an entry has its name and its size. An ignored entry keeps its old
// size, so it is known by its name alone. An entry the check pass has just measured at this very
// path has the size the file has, which spares asking for it again.
bool IsKnownFile(const Lookups& lookups, const std::vector<bool>& measured, const std::string& path,
                 std::string_view name, bool atOwnPath)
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

// With names stored in lower case, files whose names differ only in case would share one entry
// name: the one kept is the file spelled in lower case, else the first the walk found (the one the
// check pass and the upload find under that name too). The others are skipped, by index.
std::vector<bool> CaseCollisions(const Workspace& ws, const StringList& folders,
                                 const std::vector<FoundFile>& files, std::vector<std::string>& keptNames)
{
    std::vector<bool> colliding(files.size());
    if (!ws.settings.toLowerCase)
        return colliding;
    std::unordered_map<std::string, std::size_t> kept;
    keptNames.assign(files.size(), {});
    for (std::size_t j = 0; j < files.size(); ++j) {
        const std::string relative = RelativeName(ws, FoundFilePath(folders, files[j]));
        const std::string name = LowerCase(relative);
        const auto [slot, isNew] = kept.try_emplace(name, j);
        if (!isNew && relative == name) {
            colliding[slot->second] = true;
            slot->second = j;
        } else if (!isNew) {
            colliding[j] = true;
        }
    }
    for (std::size_t j = 0; j < files.size(); ++j) {
        if (colliding[j]) {
            const std::string name = LowerCase(RelativeName(ws, FoundFilePath(folders, files[j])));
            keptNames[j] = RelativeName(ws, FoundFilePath(folders, files[kept[name]]));
        }
    }
    return colliding;
}

// A new file as the look at it found it. One that has turned into a folder since the walk is
// added as a folder, as the folder pass would.
void AddNewFile(Workspace& ws, Lookups& lookups, const std::string& path, const FileLook& look,
                UpdateLines& lines)
{
    using Kind = SiteBoundary::Sighting::Kind;
    if (look.sighting.kind == Kind::Folder) {
        AddNew(ws, lookups, path, lines);
        return;
    }
    // What cannot be read is not taken, so it is never sent half seen.
    if (look.sighting.kind == Kind::Unseen) {
        lines.skip(look.sighting.unseenAt, look.sighting.reason);
        return;
    }
    if (!look.hasFacts) {
        if (look.openError != 0 && look.openError != ENOENT)
            lines.skip(path, SystemErrorText(look.openError));
        return;
    }
    FileEntry entry;
    entry.status = FileStatus::Unchanged;
    entry.fileName = StoredName(ws, RelativeName(ws, path));
    entry.size = look.facts.size;
    entry.crc32 = look.crc;
    entry.writeTime = look.facts.writeTime;
    AddEntry(ws.table, entry);
    const std::int32_t index = ws.table.lastIndex;
    lookups.add(index);
    lines.added(index);
    ws.table.entries[static_cast<std::size_t>(index)].neverUploaded = true;
    SetEntryStatus(ws, index, FileStatus::Modified);
}

// The files no entry knows, read on the checksum threads ahead of the pass. Whether a file is
// known is decided ahead too, before the files in front of it are added: that changes nothing, as
// an added entry has the name of its own file only, and the walk lists every name once (in lower
// case too, once the collisions are skipped).
//
// Only the files no entry knows are held against the rules: a known file's entry was held against
// them before the check pass.
void AppendFoundFiles(Workspace& ws, Lookups& lookups, const std::vector<bool>& measured,
                      const FolderWalk& walk, const SiteBoundary& boundary, UpdateLines& lines,
                      int checksumThreads, SiteRules& rules, std::int32_t& excludedFiles)
{
    const std::vector<FoundFile>& files = walk.files;
    const StringList& folders = walk.folders;
    std::vector<std::string> keptNames;
    const std::vector<bool> colliding = CaseCollisions(ws, folders, files, keptNames);
    const std::size_t relativeStart = ws.settings.localFolder.size() + 1;
    // One lowered name for every file, so a pass with nothing to add allocates nothing per file.
    std::string lowered;
    const auto isNew = [&](std::size_t j, std::string& file) {
        if (colliding[j])
            return false;
        file.assign(folders.entries[static_cast<std::size_t>(files[j].folder)]).append(files[j].name);
        const std::string_view relative =
            relativeStart < file.size() ? std::string_view(file).substr(relativeStart) : std::string_view();
        if (ws.settings.toLowerCase)
            lowered = LowerCase(relative);
        const std::string_view name = ws.settings.toLowerCase ? std::string_view(lowered) : relative;
        if (IsKnownFile(lookups, measured, file, name, name == relative))
            return false;
        const SiteRules::Folder& folder = *walk.folderRules[static_cast<std::size_t>(files[j].folder)];
        if (rules.verdict(folder, files[j].name, false).excluded()) {
            ++excludedFiles;
            return false;
        }
        return true;
    };
    OrderedLooks looks(ws, boundary, checksumThreads, files.size(), isNew);
    PassProgress fileProgress(ws, Message::UpdateFileProgress, 0, files.size() - 1);
    std::string file;
    for (std::size_t j = 0; j < files.size(); ++j) {
        fileProgress.show(j);
        if (colliding[j]) {
            lines.skip(FoundFilePath(folders, files[j]),
                       "the same name in lower case as " + ShownText(keptNames[j]) + ", which is kept");
        } else if (const std::optional<FileLook> look = looks.look(j)) {
            file.assign(folders.entries[static_cast<std::size_t>(files[j].folder)]).append(files[j].name);
            AddNewFile(ws, lookups, file, *look, lines);
        }
    }
}

// The folder and file passes over what the walk found; false when it found no file.
bool AppendFoundEntries(Workspace& ws, const std::vector<bool>& measured, const FolderWalk& walk,
                        const SiteBoundary& boundary, UpdateLines& lines, int checksumThreads,
                        SiteRules& rules, std::int32_t& excludedFiles)
{
    const std::vector<FoundFile>& files = walk.files;
    const StringList& folders = walk.folders;
    for (const WalkSkip& skip : walk.skipped)
        lines.skip(skip.path, skip.reason);
    if (files.empty())
        return false;

    Lookups lookups(ws.table);
    PassProgress folderProgress(ws, Message::UpdateFolderProgress, 1,
                                static_cast<std::size_t>(folders.lastIndex));
    for (int j = 1; j <= folders.lastIndex; ++j) {
        folderProgress.show(static_cast<std::size_t>(j));
        // Kept with its separator in the list: the paths of the files are built on it.
        const std::string folder = RemovePathSeparator(folders.entries[static_cast<std::size_t>(j)]);
        if (lookups.folders.find(StoredName(ws, RelativeName(ws, folder))) < 0)
            AddNew(ws, lookups, folder, lines);
    }
    AppendFoundFiles(ws, lookups, measured, walk, boundary, lines, checksumThreads, rules, excludedFiles);
    return true;
}

// The check pass, then the passes over what the walk found (its lists let go before the table is
// sorted); false when it found no file. With checksum threads, the check pass lists folders while
// it waits for them. The walk only reads the disk, and what it found is taken up after the pass,
// as on one thread.
bool CheckAndAppend(Workspace& ws, const SiteBoundary& boundary, UpdateLines& lines, int checksumThreads,
                    SiteRules& rules, UpdateSummary& summary)
{
    FolderWalk walk(ws.settings.localFolder, true, &boundary, &rules);
    const std::function<bool()> listFolder = [&walk] { return walk.step(); };
    const std::vector<bool> measured =
        CheckStoredEntries(ws, boundary, lines, checksumThreads, checksumThreads > 1 ? listFolder : nullptr);
    ws.status.ShowStatus(ws.language.LanguageText(Message::UpdateListing));
    while (walk.step()) {
    }
    std::int32_t excludedFiles = 0;
    const bool found =
        AppendFoundEntries(ws, measured, walk, boundary, lines, checksumThreads, rules, excludedFiles);
    summary.excludedPaths = static_cast<std::int32_t>(walk.excluded.size()) + excludedFiles;
    return found;
}

// Entries the rules now exclude leave the table, each with an "exclude " line; what the server
// holds under their names is left alone. With deleteExcluded they are marked Remove instead and
// handed back, to be kept out of the check pass (their files are there) and put back after it.
std::vector<FileEntry> TakeOutExcluded(Workspace& ws, SiteRules& rules, UpdateSummary& summary)
{
    FileTable& table = ws.table;
    std::vector<FileEntry> removals;
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i <= table.lastIndex; ++i) {
        FileEntry& entry = table.entries[static_cast<std::size_t>(i)];
        if (!rules.verdictOf(entry.fileName, entry.folder).excluded()) {
            if (kept != i)
                table.entries[static_cast<std::size_t>(kept)] = std::move(entry);
            ++kept;
            continue;
        }
        ++summary.excludedEntries;
        // Removed is already gone from the server: it only leaves.
        if (entry.status == FileStatus::Removed)
            continue;
        WriteLog(ws, "exclude " + entry.fileName);
        if (ws.settings.deleteExcluded) {
            entry.status = FileStatus::Remove;
            removals.push_back(std::move(entry));
        }
    }
    if (kept <= table.lastIndex) {
        for (std::int32_t i = kept; i <= table.lastIndex; ++i)
            table.entries[static_cast<std::size_t>(i)] = FileEntry();
        table.lastIndex = kept - 1;
        ws.events.tableReplaced(table);
    }
    return removals;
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

bool AddFoundEntry(Workspace& ws, const std::string& path, bool toLowerCase, std::string* unreadable)
{
    FileEntry entry;
    entry.status = FileStatus::Unchanged;
    const std::string relative = RelativeName(ws, path);
    entry.fileName = toLowerCase ? LowerCase(relative) : relative;
    if (FolderExists(path)) {
        MakeFolderEntry(entry);
        FileLastWriteTime(path, entry.writeTime);
        AddEntry(ws.table, entry);
        return true;
    }
    // Kind, size and time from one query of the open file, as the check pass does. Opened without
    // waiting: a FIFO or device that took the file's place is no file of the site.
    bool notRegular = false;
    const OwnedFile file = OpenSiteFile(path, notRegular);
    FileFacts facts;
    if (!FileFactsByHandle(file.get(), facts)) {
        if (unreadable && !notRegular && errno != ENOENT)
            *unreadable = SystemErrorText(errno);
        return false; // what cannot be read is not taken, so it is never sent half seen
    }
    entry.size = facts.size;
    entry.crc32 = FileCrcOfHandle(file.get(), &ws.screen, facts.size);
    entry.writeTime = facts.writeTime;
    AddEntry(ws.table, entry);
    return true;
}

SiteRules ProjectSiteRules(const ProjectSettings& settings)
{
    const bool foldCase = settings.toLowerCase;
    RuleList own = ProjectRuleList(settings.excludePatterns,
                                   ProjectRulesSource(settings.projectPath, "exclude"), foldCase);
    std::function<std::string(const std::string&)> diskFolderOf;
    // A folder stored in lower case may be spelt otherwise on the disk; its rules file lies there.
    if (foldCase) {
        diskFolderOf =
            [base = AddPathSeparator(settings.localFolder),
             lowered = std::make_shared<LoweredNameFinder>(settings.localFolder)](const std::string& stored) {
                std::string asStored = base + stored;
                if (FolderExists(asStored))
                    return asStored;
                const std::string found = lowered->find(stored, true);
                return found.empty() ? asStored : found;
            };
    }
    return SiteRules(settings.localFolder, std::move(own), foldCase, std::move(diskFolderOf));
}

SiteBoundary ProjectSiteBoundary(const ProjectSettings& settings)
{
    const std::string& project = settings.projectPath;
    return SiteBoundary(settings.localFolder, settings.followLinks,
                        {project, settings.logPath, project.empty() ? "" : ProjectLockPath(project),
                         project.empty() ? "" : UploadJournalPath(project)});
}

UpdateSummary RunUpdateCommand(Workspace& ws)
{
    return RunUpdateCommand(ws, ChecksumPool::DefaultThreads());
}

UpdateSummary RunUpdateCommand(Workspace& ws, int checksumThreads)
{
    UpdateSummary summary;
    if (ws.settings.localFolder.empty())
        return summary;
    const auto started = std::chrono::steady_clock::now();
    const auto finish = [&](UpdateEnd end) {
        summary.end = end;
        summary.checked = ws.table.count();
        summary.elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        return summary;
    };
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
        return finish(UpdateEnd::FolderMissing);
    }

    ws.status.ShowStatus(ws.language.LanguageText(Message::UpdateChecking));
    ws.screen.setInputEnabled(false);
    const SiteBoundary boundary = ProjectSiteBoundary(ws.settings);
    UpdateLines lines(ws, summary);
    SiteRules rules = ProjectSiteRules(ws.settings);
    bool foundFiles;
    std::vector<FileEntry> removals;
    {
        // A line for each changed or new file: the first Update of a large site writes one per file.
        const HeldLog held(ws);
        removals = TakeOutExcluded(ws, rules, summary);
        foundFiles = CheckAndAppend(ws, boundary, lines, checksumThreads, rules, summary);
    }
    for (const FileEntry& entry : removals)
        AddEntry(ws.table, entry);
    if (foundFiles || !removals.empty())
        SortTable(ws);
    ws.status.ShowStatus(
        ws.language.LanguageText(foundFiles ? Message::RunDone : Message::UpdateFoundNoFiles));
    WriteEndLine(ws, start);
    ws.screen.setInputEnabled(true);
    return finish(foundFiles ? UpdateEnd::Completed : UpdateEnd::NoFiles);
}

} // namespace qvn
