#include "publish/upload_plan.h"

namespace qvn {

UploadPlan PlanUpload(const FileTable& table)
{
    UploadPlan plan;
    plan.operations = PlannedOperations(table);
    for (const PlannedOperation& operation : plan.operations) {
        switch (operation.action) {
        case PlannedAction::Remove:
            plan.removals.push_back(operation.logLine);
            if (table.entries[static_cast<std::size_t>(operation.index)].status == FileStatus::Ignore)
                ++plan.ignoredRemoved;
            break;
        case PlannedAction::Create:
            ++plan.foldersCreated;
            break;
        case PlannedAction::Send:
            ++plan.filesSent;
            plan.bytesToSend += operation.bytes;
            break;
        }
    }
    return plan;
}

RunSummary SummariseUpload(const UploadPlan& plan, const FileTable& after,
                           const std::vector<std::string>& runLogLines, std::chrono::milliseconds elapsed)
{
    RunSummary summary;
    summary.elapsed = elapsed;
    for (const PlannedOperation& operation : plan.operations) {
        if (operation.index > after.lastIndex)
            continue;
        const FileStatus status = after.entries[static_cast<std::size_t>(operation.index)].status;
        switch (operation.action) {
        case PlannedAction::Remove:
            // Only entries marked X record their removal; an I entry keeps its status either way.
            summary.removed += status == FileStatus::Removed ? 1 : 0;
            break;
        case PlannedAction::Create:
            summary.foldersCreated += status == FileStatus::Unchanged ? 1 : 0;
            break;
        case PlannedAction::Send:
            if (status == FileStatus::Unchanged) {
                ++summary.filesSent;
                summary.bytesSent += operation.bytes;
            }
            break;
        }
    }
    for (const std::string& line : runLogLines) {
        if (!line.starts_with("ERROR: "))
            continue;
        if (summary.failed++ == 0)
            summary.firstError = line;
    }
    return summary;
}

std::string ShortDuration(std::chrono::milliseconds elapsed)
{
    const auto seconds = (elapsed.count() + 500) / 1000;
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

} // namespace qvn
