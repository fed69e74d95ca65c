/*
 * Finds the files that changed on the server before a plan runs, and carries out the choice made
 * for each. The plan and the project's table refer to the same files by table index, so a
 * conflict's index leads to both its operation and its entry.
 */
#include "publish/plan_conflicts.h"

#include "publish/server_stamps.h"

#include <algorithm>

namespace qvn {

SessionResult<std::vector<ServerConflict>> FindPlanConflicts(Workspace& ws, const UploadPlan& plan,
                                                             RemoteSession& session)
{
    const ProjectSettings& settings = ws.settings;
    const bool anyChecked = std::any_of(plan.operations.begin(), plan.operations.end(), CheckedBySafeMode);
    if (!settings.safeMode || !anyChecked)
        return std::vector<ServerConflict>{};
    // Opening and logging in share one result, so a failure of either closes the session before
    // its error is returned.
    SessionResult<> connected = session.open();
    if (connected)
        connected = session.connect(settings.server, settings.user, settings.password);
    if (!connected) {
        session.close();
        return std::unexpected(connected.error());
    }
    SessionResult<std::vector<ServerConflict>> conflicts =
        FindServerConflicts(session, plan, settings.remoteFolder);
    session.close();
    return conflicts;
}

void OverwriteServerChange(UploadPlan& plan, const ServerConflict& conflict)
{
    // The operation stays in the plan and is only flagged.
    for (PlannedOperation& operation : plan.operations)
        if (operation.index == conflict.index)
            operation.overridesServerChange = true;
}

void KeepServerCopy(Workspace& ws, UploadPlan& plan, const ServerConflict& conflict)
{
    const auto operation = std::find_if(plan.operations.begin(), plan.operations.end(),
                                        [&](const PlannedOperation& o) { return o.index == conflict.index; });
    if (operation == plan.operations.end())
        return;
    if (operation->action == PlannedAction::Remove) {
        // For "css\site.css" this marks the file itself and a folder "css" that is to be removed;
        // the added "\" keeps a folder "cs" from matching.
        for (const PlannedOperation& other : plan.operations)
            if (other.action == PlannedAction::Remove &&
                (other.index == conflict.index ||
                 (other.entry.folder && conflict.fileName.starts_with(other.entry.fileName + "\\"))))
                SetEntryStatus(ws, other.index, FileStatus::Removed);
    } else {
        ws.table.entries[static_cast<std::size_t>(conflict.index)].serverStamp = conflict.server;
        SetEntryStatus(ws, conflict.index, FileStatus::Unchanged);
    }
    // Must come last, since the loop above still reads the operations that this drops.
    HoldBack(plan, {conflict});
}

} // namespace qvn
