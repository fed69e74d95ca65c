#include "project/workspace.h"

#include "platform/system_info.h"

namespace qvn {

std::string CaptionSuffix()
{
    return " - Quorvane (build " + ProgramVersion() + " ng)";
}

void SortTable(Workspace& ws)
{
    ws.status.ShowStatus("Sortiere...");
    SortEntriesByName(ws.table);
}

void RenderList(Workspace& ws)
{
    SortTable(ws);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(ws.table.count()));
    for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
        lines.push_back(ListLine(ws.table.entries[i]));
    // One call: the screen replaces its whole list at once, however long the table.
    ws.screen.listSetLines(std::move(lines));
}

void SetEntryStatus(Workspace& ws, std::int32_t index, FileStatus status)
{
    if (index < 0 || index > ws.table.lastIndex)
        return;
    ws.table.entries[index].status = status;
    if (ws.showingLog || index >= ws.screen.listCount())
        return;
    // Only the status column changes; the rest of the line stays as the list shows it.
    std::string line = ws.screen.listLine(index);
    if (line.size() < 2)
        return;
    line[1] = StatusCharacter(status);
    ws.screen.listReplaceLine(index, line);
}

} // namespace qvn
