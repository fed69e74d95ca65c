/*
 * Keeps an append-only record of what an upload did on the server and merges it into the table
 * when a run ended before its save. While a HeldJournal is open, each status change that concerns
 * the server adds one line. Replay goes through the lines in order, so a later line for a name
 * overrides an earlier one already in the table. The file is to be removed only after a save,
 * since until then it is the one record of those changes.
 */
#include "project/upload_journal.h"

#include "platform/file_ops.h"
#include "project/entry_line.h"

#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <unordered_map>

namespace qvn {

std::string UploadJournalPath(const std::string& projectPath)
{
    return projectPath + ".journal";
}

HeldJournal::HeldJournal(Workspace& ws) : ws_(ws)
{
    // Without a project path the journal would be a stray ".journal" in the current folder.
    if (ws.settings.projectPath.empty() || ws.journal)
        return;
    // Appending keeps the lines an earlier run left; a newly made file is readable by its owner
    // alone.
    ws.journal = OwnedFile(::open(DiskPath(UploadJournalPath(ws.settings.projectPath)).c_str(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
}

HeldJournal::~HeldJournal()
{
    ws_.journal.reset();
}

void JournalEntry(Workspace& ws, const FileEntry& entry)
{
    if (!ws.journal || (entry.status != FileStatus::Unchanged && entry.status != FileStatus::Removed))
        return;
    // One write a line: a kill between two leaves whole lines and at most one cut one.
    const std::string line = FormatEntryLine(entry) + "\n";
    FileWriteAll(ws.journal.get(), line.data(), line.size());
}

bool ReplayUploadJournal(Workspace& ws)
{
    const std::string path = UploadJournalPath(ws.settings.projectPath);
    if (ws.settings.projectPath.empty() || !FileExists(path))
        return false;
    const auto bytes = FileReadAll(path);
    if (!bytes)
        return false;
    std::unordered_map<std::string_view, std::int32_t> byName;
    for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
        byName.emplace(ws.table.entries[static_cast<std::size_t>(i)].fileName, i);
    // Kept aside until all lines are read, because growing the table now could invalidate the
    // names byName points to.
    std::vector<FileEntry> added;
    std::string_view rest = *bytes;
    // Only text up to a line break is parsed, which leaves out a cut last line.
    for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        FileEntry entry;
        if (ParseEntryLine(rest.substr(0, end), entry)) {
            if (const auto known = byName.find(entry.fileName); known != byName.end())
                ws.table.entries[static_cast<std::size_t>(known->second)] = entry;
            else if (entry.status != FileStatus::Removed)
                added.push_back(entry);
        }
        rest.remove_prefix(end + 1);
    }
    byName.clear(); // its keys point into the table, which the additions may move
    // A name sent twice (a file changed and sent again) is added once, as it was last sent.
    std::unordered_map<std::string, std::size_t> addedAt;
    for (const FileEntry& entry : added) {
        if (const auto seen = addedAt.find(entry.fileName); seen != addedAt.end()) {
            ws.table.entries[seen->second] = entry;
            continue;
        }
        // Noted before the entry is added: with 5 entries in the table, the new one lands at index
        // 5.
        addedAt.emplace(entry.fileName, static_cast<std::size_t>(ws.table.count()));
        AddEntry(ws.table, entry);
    }
    return true;
}

void RemoveUploadJournal(const std::string& projectPath)
{
    if (!projectPath.empty())
        ::unlink(DiskPath(UploadJournalPath(projectPath)).c_str());
}

} // namespace qvn
