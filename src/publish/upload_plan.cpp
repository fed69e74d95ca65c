/*
 * Turns the table of entries into the ordered list of operations an upload will carry out, with
 * their log lines and totals, and formats the texts that go with it. PlanUpload picks entries by
 * status, sets aside those the protection keeps, and arranges the rest for the chosen order:
 * removals first, or for a live site sends and creations first and removals last. WithoutEntries
 * derives a smaller plan from a finished one, and PlannedUploadLines lists a plan as text. Nothing
 * here contacts the server; the table is only read.
 */
#include "publish/upload_plan.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_set>

namespace qvn {
namespace {

// One decimal, rounded half away from zero, "," between groups of three.
std::string GroupedOneDecimal(double value)
{
    // Rounding once to whole tenths lets a carry reach the integer part: 1234.56 becomes 12346
    // tenths and prints as "1,234.6". The sign is decided on the rounded value too, so -0.04 gives
    // "0.0" and not "-0.0".
    const auto tenths = static_cast<std::int64_t>(std::floor(std::fabs(value) * 10.0 + 0.5));
    std::string whole = std::to_string(tenths / 10);
    // Works from the right, so the commas already inserted do not shift the positions still to
    // come: "1234567" becomes "1234,567", then "1,234,567".
    for (auto at = static_cast<std::ptrdiff_t>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), ",");
    return (value < 0 && tenths != 0 ? "-" : "") + whole + "." + std::to_string(tenths % 10);
}

} // namespace

// The removal pass deletes Remove entries and, for good measure, Ignore entries; the transfer
// pass sends Modified ones.
bool RemovedByUpload(const FileEntry& entry)
{
    return entry.status == FileStatus::Remove || entry.status == FileStatus::Ignore;
}

bool SentByUpload(const FileEntry& entry)
{
    return entry.status == FileStatus::Modified;
}

std::string UploadLogLine(const FileEntry& entry)
{
    // Removal is tested first, since a folder to be removed would otherwise be logged as "mkdir".
    // The padding after "del" and "put" lines the names up with those after "rmdir" and "mkdir".
    if (RemovedByUpload(entry))
        return (entry.folder ? "rmdir " : "del   ") + entry.fileName;
    if (entry.folder)
        return "mkdir " + entry.fileName;
    return "put   " + entry.fileName + " (" + SizeText(entry.size) + ")";
}

std::string SizeText(std::int64_t bytes)
{
    static const char* const units[] = {" B", " KB", " MB", " GB"};
    auto number = static_cast<float>(bytes);
    int unit = 0;
    // The comparison is strict, so exactly 1024 bytes stay "1,024.0 B" while 1536 become "1.5 KB".
    // GB is the last unit; larger sizes just get a longer number.
    while (unit < 3 && number > 1024.0f) {
        number /= 1024.0f;
        ++unit;
    }
    return GroupedOneDecimal(number) + units[unit];
}

namespace {

// The folder the name lies in, "" for the site's top.
std::string FolderOf(const std::string& fileName)
{
    const auto slash = fileName.rfind('\\');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash);
}

// Why the protection keeps the entry's operation out of the plan; nothing when it does not.
std::optional<ProtectedSkip::Reason> KeptBecause(const FileEntry& entry, const ServerProtection& protection)
{
    if (protection.empty())
        return std::nullopt;
    // Comes before the folder test, so a folder that is itself protected is reported as protected
    // and not as one that may hold something protected.
    if (protection.protectedBy(entry.fileName, entry.folder))
        return ProtectedSkip::Reason::Protected;
    // A folder is removed only when empty; one that keeps a protected path would stay all the same.
    if (entry.folder && RemovedByUpload(entry) && protection.mayHoldProtected(entry.fileName))
        return ProtectedSkip::Reason::MayHoldProtected;
    return std::nullopt;
}

} // namespace

UploadPlan PlanUpload(const FileTable& table, UploadOrder order, const ServerProtection& protection)
{
    const bool live = order == UploadOrder::LiveSite;
    UploadPlan plan;
    // Not a plain question: a yes also records the skip and its log line. It must therefore be
    // asked once per entry, and only after it is clear that the plan would otherwise act on that
    // entry.
    const auto kept = [&](const FileEntry& entry) {
        const std::optional<ProtectedSkip::Reason> because = KeptBecause(entry, protection);
        if (because)
            plan.protectedSkips.push_back(
                {entry, *because,
                 "skip " + entry.fileName +
                     (*because == ProtectedSkip::Reason::Protected ? " (protected)"
                                                                   : " (may hold a protected path)")});
        return because.has_value();
    };
    const auto add = [&](std::int32_t i, PlannedAction action, int phase) {
        const FileEntry& entry = table.entries[static_cast<std::size_t>(i)];
        const std::int64_t bytes = action == PlannedAction::Send ? entry.size : 0;
        plan.operations.push_back({i, action, bytes, UploadLogLine(entry), entry, phase});
    };
    const auto removals = [&](bool folders) {
        // Walks the table backwards, so where a folder is listed ahead of its contents, the
        // contents are removed before the folder.
        for (std::int32_t i = table.lastIndex; i >= 0; --i) {
            const FileEntry& entry = table.entries[static_cast<std::size_t>(i)];
            // The call to kept stands last because of what it records. On a live site the table is
            // walked twice, for files and then for folders, and the middle test leaves each entry
            // to one of the walks, so no skip is listed twice.
            if (!RemovedByUpload(entry) || (live && entry.folder != folders) || kept(entry))
                continue;
            add(i, PlannedAction::Remove, live ? (folders ? kFolderRemovalPhase : kFileRemovalPhase) : 0);
            plan.removals.push_back(plan.operations.back().logLine);
            plan.ignoredRemoved += entry.status == FileStatus::Ignore ? 1 : 0;
        }
    };
    // One walk takes files and folders together here, as the argument only matters for a live
    // site.
    if (!live)
        removals(false);
    std::unordered_set<std::string> created; // folders this run makes: what goes in them is new
    for (std::int32_t i = 0; i <= table.lastIndex; ++i) {
        const FileEntry& entry = table.entries[static_cast<std::size_t>(i)];
        if (!SentByUpload(entry) || kept(entry))
            continue;
        // A file counts as new when its own folder was created earlier in this loop. With "a" and
        // "a\b.txt" both Modified and "a" listed first, both get the new phase; without an entry
        // for "a", the file gets the replacing phase. This relies on the folder preceding its
        // files in the table.
        const bool isNew = entry.folder || created.contains(FolderOf(entry.fileName));
        add(i, entry.folder ? PlannedAction::Create : PlannedAction::Send,
            live ? (isNew ? kNewPhase : kReplacingPhase) : 1);
        if (entry.folder) {
            created.insert(entry.fileName);
            ++plan.foldersCreated;
        } else {
            ++plan.filesSent;
            plan.bytesToSend += entry.size;
        }
    }
    if (live) {
        // Sorts only creations and sends, as the removals are not in the plan yet. They are
        // appended afterwards, files before folders, so a folder has lost its planned files by the
        // time its own turn comes.
        OrderByPhase(plan);
        removals(false);
        removals(true);
    }
    return plan;
}

UploadPlan WithoutEntries(const UploadPlan& plan, const std::unordered_set<std::int32_t>& leftOut)
{
    // The totals are counted afresh from the operations that stay, so they must follow the same
    // rules as in PlanUpload. The set holds table indexes, not positions in the plan, and the
    // order and phases stay as they were.
    UploadPlan kept;
    kept.protectedSkips = plan.protectedSkips; // what the protection keeps stays out all the same
    for (const PlannedOperation& operation : plan.operations) {
        if (leftOut.contains(operation.index))
            continue;
        kept.operations.push_back(operation);
        switch (operation.action) {
        case PlannedAction::Remove:
            kept.removals.push_back(operation.logLine);
            kept.ignoredRemoved += operation.entry.status == FileStatus::Ignore ? 1 : 0;
            break;
        case PlannedAction::Create:
            ++kept.foldersCreated;
            break;
        case PlannedAction::Send:
            ++kept.filesSent;
            kept.bytesToSend += operation.bytes;
            break;
        }
    }
    return kept;
}

// Within a phase the operations keep the order they were planned in. (No std::stable_sort: with
// clang, libstdc++ 12's temporary buffer behind it is a deprecated call.)
void OrderByPhase(UploadPlan& plan)
{
    std::vector<std::size_t> order(plan.operations.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto phaseA = plan.operations[a].phase;
        const auto phaseB = plan.operations[b].phase;
        // Equal phases fall back to the original position, which makes the unstable sort keep the
        // planned order: phases 2, 1, 2 give the positions 1, 0, 2.
        return phaseA != phaseB ? phaseA < phaseB : a < b;
    });
    std::vector<PlannedOperation> ordered;
    ordered.reserve(order.size());
    // Each position occurs once in the order, so no operation is moved from twice.
    for (const std::size_t at : order)
        ordered.push_back(std::move(plan.operations[at]));
    plan.operations = std::move(ordered);
}

UploadPlan PlanUpload(const FileTable& table, const ProjectSettings& settings)
{
    return PlanUpload(table, settings.order, ProjectProtection(settings));
}

std::vector<std::string> PlannedUploadLines(const UploadPlan& plan)
{
    std::vector<std::string> lines;
    lines.reserve(plan.protectedSkips.size() + plan.operations.size());
    for (const ProtectedSkip& skip : plan.protectedSkips)
        lines.push_back(skip.line);
    for (const PlannedOperation& operation : plan.operations)
        lines.push_back(operation.logLine);
    return lines;
}

std::vector<std::string> PlannedUploadLines(const FileTable& table, UploadOrder order)
{
    return PlannedUploadLines(PlanUpload(table, order));
}

std::string ShortDuration(std::chrono::milliseconds elapsed)
{
    // Rounded to whole seconds before the unit is chosen, so 59,500 ms read "1 min 0 s" and never
    // "60 s". From an hour on the seconds are dropped: 3,725 s give "1 h 2 min".
    const auto seconds = (elapsed.count() + 500) / 1000;
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

std::string ConflictLine(const ServerConflict& conflict)
{
    return "conflict " + conflict.fileName + " (changed on the server: " + conflict.change + ")";
}

} // namespace qvn
