/*
 * Holds the steps that change the open project as a whole or one entry of it, and keeps journal
 * and views in line with the table.
 */
#include "project/workspace.h"

#include "platform/system_info.h"
#include "project/upload_journal.h"

namespace qvn {

std::string CaptionSuffix()
{
    return " - Quorvane (build " + ProgramVersion() + " ng)";
}

void HandOverProject(Workspace& from, Workspace& to)
{
    // Assigns only the ProjectState part; each workspace keeps its own screen, events, language
    // and status line.
    static_cast<ProjectState&>(to) = std::move(static_cast<ProjectState&>(from));
    // Moved-from members have no dependable value, so they are set to the defaults.
    static_cast<ProjectState&>(from) = ProjectState();
}

void SortTable(Workspace& ws)
{
    ws.status.ShowStatus("Sortiere...");
    SortEntriesByName(ws.table);
    ws.events.tableReplaced(ws.table);
}

void SetEntryStatus(Workspace& ws, std::int32_t index, FileStatus status)
{
    if (index < 0 || index > ws.table.lastIndex)
        return;
    FileEntry& entry = ws.table.entries[static_cast<std::size_t>(index)];
    entry.status = status;
    if (status == FileStatus::Unchanged)
        entry.neverUploaded = false; // sent, or said by hand to be on the server
    // Comes after the flag is cleared, so journal and view both get the finished entry.
    JournalEntry(ws, entry);
    ws.events.entryChanged(index, entry);
}

} // namespace qvn
