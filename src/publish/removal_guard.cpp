/*
 * Weighs what a plan would delete against an earlier count of the table's files and the project's
 * own limit. Both functions only read the workspace and the plan, and the caller acts on the
 * verdict.
 */
#include "publish/removal_guard.h"

#include "local/site_rules.h"

namespace qvn {

std::int32_t FilesOnTheSite(const Workspace& ws)
{
    const ServerProtection protection = ProjectProtection(ws.settings);
    std::int32_t files = 0;
    for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i) {
        const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(i)];
        // A file marked Remove still counts, so a site of 3 files that are all marked gives 3 here
        // and their removals can reach that number.
        files += !entry.folder && entry.status != FileStatus::Ignore && entry.status != FileStatus::Removed &&
                 !protection.protectedBy(entry.fileName, false);
    }
    return files;
}

RemovalCheck CheckRemovals(const Workspace& ws, const UploadPlan& plan, std::int32_t filesBefore)
{
    RemovalCheck check;
    check.files = filesBefore;
    std::int32_t fileRemovals = 0;
    for (const PlannedOperation& operation : plan.operations) {
        const FileEntry& entry = operation.entry;
        if (operation.action != PlannedAction::Remove || entry.status != FileStatus::Remove)
            continue;
        ++check.removals;
        fileRemovals += entry.folder ? 0 : 1;
    }
    // Folders stay out of this test because filesBefore counts files alone, but they do count
    // towards the cap: with a cap of 4, removing 3 of 10 files and 2 folders makes 5 and gives
    // OverCap. A cap of 0 sets no limit.
    if (filesBefore > 0 && fileRemovals >= filesBefore)
        check.verdict = RemovalCheck::Verdict::EmptiesSite;
    else if (ws.settings.maxRemovals > 0 && check.removals > ws.settings.maxRemovals)
        check.verdict = RemovalCheck::Verdict::OverCap;
    return check;
}

} // namespace qvn
