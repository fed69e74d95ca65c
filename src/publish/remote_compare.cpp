/*
 * Compares the project's table with a listing of the server, describes the differences as text and
 * writes the accepted result back into the table. Listing comes first, with CRC-32s asked only
 * where they can decide something; each entry then gets a verdict, and server paths without an
 * entry are gathered separately. Findings and stamps refer to entries by table index, so they hold
 * only as long as the table keeps its order. Comparing changes nothing; ApplyComparison does.
 */
#include "publish/remote_compare.h"

#include "publish/size_and_time_text.h"

#include <algorithm>
#include <unordered_map>

namespace qvn {
namespace {

// Entries with other marks get no verdict, though their names still count as known when
// server-only paths are sought.
bool Compared(const FileEntry& entry)
{
    return entry.status == FileStatus::Unchanged || entry.status == FileStatus::Modified;
}

// The table puts "\" between parts and the listing "/", so "css\site.css" is looked up as
// "css/site.css".
std::string ServerPath(const std::string& fileName)
{
    std::string path = fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Each compared entry's server path, to its index.
std::unordered_map<std::string, std::int32_t> ComparedPaths(const FileTable& table)
{
    std::unordered_map<std::string, std::int32_t> paths;
    // lastIndex is itself a valid index, hence the <=; at -1 the loop does not run.
    for (std::int32_t i = 0; i <= table.lastIndex; ++i)
        if (const FileEntry& entry = table.entries[static_cast<std::size_t>(i)]; Compared(entry))
            paths.emplace(ServerPath(entry.fileName), i);
    return paths;
}

// The checks run from coarse to fine, and the first that fails names the verdict. Kind comes
// before size because a folder is the same as soon as it exists as a folder, and CRC-32 is reached
// only by files of equal size.
ServerVerdict VerdictOf(const FileEntry& entry, const ServerItem* item)
{
    if (!item)
        return ServerVerdict::Missing;
    if ((item->kind == RemoteKind::Folder) != entry.folder)
        return ServerVerdict::OtherKind;
    if (entry.folder)
        return ServerVerdict::Same;
    // A listing without a size tells nothing, and what cannot be told is sent again.
    if (item->size != entry.size)
        return ServerVerdict::OtherSize;
    // A CRC-32 missing on either side (none from the server, -1 in the table) is no difference, so
    // equal size is then enough.
    if (item->crc32 && entry.crc32 != -1 && *item->crc32 != static_cast<std::uint32_t>(entry.crc32))
        return ServerVerdict::OtherContent;
    return ServerVerdict::Same;
}

std::string FindingLine(const FileEntry& entry, const EntryFinding& finding)
{
    switch (finding.verdict) {
    case ServerVerdict::Missing:
        return "missing  " + entry.fileName;
    case ServerVerdict::OtherKind:
        return "differs  " + entry.fileName +
               (entry.folder ? " (a file on the server)" : " (a folder on the server)");
    case ServerVerdict::OtherSize:
        return "differs  " + entry.fileName + " (" + BytesText(entry.size) + " here, " +
               (finding.serverSize < 0 ? "no size given" : BytesText(finding.serverSize)) + " on the server)";
    case ServerVerdict::OtherContent:
        return "differs  " + entry.fileName + " (same size, another CRC-32 on the server)";
    // An entry found the same is a finding only if it was marked Modified, which is why the line
    // below speaks of upload.
    case ServerVerdict::Same:
        break;
    }
    return "same     " + entry.fileName + " (marked for upload; the server has it already)";
}

std::string ServerOnlyLine(const ServerOnlyPath& path)
{
    std::string details = path.item.kind == RemoteKind::Folder ? "folder" : BytesText(path.item.size);
    // A negative size means the listing gave none, so the text made from it is replaced.
    if (path.item.kind != RemoteKind::Folder && path.item.size < 0)
        details = "size not given";
    if (path.item.modified >= 0)
        details += ", " + UtcTimeText(path.item.modified, false);
    return "server   " + path.fileName + " (" + details + ")";
}

} // namespace

bool ServerComparison::matches() const
{
    return differing() == 0 && serverOnly.empty();
}

std::int32_t ServerComparison::differing() const
{
    return static_cast<std::int32_t>(
        std::count_if(findings.begin(), findings.end(),
                      [](const EntryFinding& f) { return f.verdict != ServerVerdict::Same; }));
}

// Works on the table and listing alone, without a connection. The first pass judges the entries,
// the second finds what only the server has.
ServerComparison CompareWithServer(const FileTable& table, const ServerListing& listing)
{
    ServerComparison comparison;
    comparison.bySize = !listing.checksumOffered;
    comparison.connections = listing.connections;
    for (std::int32_t i = 0; i <= table.lastIndex; ++i) {
        const FileEntry& entry = table.entries[static_cast<std::size_t>(i)];
        if (!Compared(entry))
            continue;
        ++comparison.compared;
        const auto found = listing.tree.find(ServerPath(entry.fileName));
        // The pointer leads into the listing's tree, and null stands for a path the server does
        // not have.
        const ServerItem* item = found == listing.tree.end() ? nullptr : &found->second;
        const ServerVerdict verdict = VerdictOf(entry, item);
        const FileStatus status =
            verdict == ServerVerdict::Same ? FileStatus::Unchanged : FileStatus::Modified;
        // An Unchanged entry found the same is left out, as there is nothing to change or report.
        // A Modified one found the same is kept with status Unchanged, and one that differs is
        // kept even if it is marked Modified already.
        if (verdict != ServerVerdict::Same || entry.status != status)
            comparison.findings.push_back({i, verdict, status, item ? item->size : -1});
        // The verdict Same is given only where an item was found, so the pointer is not null here.
        if (verdict == ServerVerdict::Same)
            comparison.sameStamps.emplace_back(i, ServerStamp{true, item->size, item->modified});
    }
    // Every name the table holds, whatever its mark: an entry marked I or X is the upload's business.
    std::unordered_map<std::string, bool> named;
    for (std::int32_t i = 0; i <= table.lastIndex; ++i)
        named.emplace(ServerPath(table.entries[static_cast<std::size_t>(i)].fileName), true);
    for (const auto& [path, item] : listing.tree) {
        if (named.contains(path))
            continue;
        ServerOnlyPath only;
        // Must be tested before the replacement below: a server file literally named "a\b" would
        // afterwards look like a file "b" in a folder "a".
        only.canBeEntry = path.find('\\') == std::string::npos;
        only.fileName = path;
        std::replace(only.fileName.begin(), only.fileName.end(), '/', '\\');
        only.canBeEntry = only.canBeEntry && IsSafeFileName(only.fileName);
        only.item = item;
        comparison.serverOnly.push_back(std::move(only));
    }
    return comparison;
}

SessionResult<ServerComparison> CompareProjectWithServer(Workspace& ws, const TreeSessionMaker& makeSession)
{
    const FileTable& table = ws.table;
    const std::unordered_map<std::string, std::int32_t> paths = ComparedPaths(table);
    // Only a file of the table's size can still differ in content; the CRC-32 of any other is not asked.
    const ChecksumWanted wanted = [&table, &paths](const std::string& path, const ServerItem& item) {
        const auto found = paths.find(path);
        if (found == paths.end())
            return false;
        const FileEntry& entry = table.entries[static_cast<std::size_t>(found->second)];
        // An entry without a CRC-32 of its own has nothing to compare with, so the server is not
        // asked to compute one.
        return !entry.folder && entry.crc32 != -1 && entry.size == item.size;
    };
    SessionResult<ServerListing> listing = ListServerTree(ws, makeSession, ws.settings.connections, wanted);
    if (!listing)
        return std::unexpected(listing.error());
    return CompareWithServer(table, *listing);
}

void ApplyComparison(Workspace& ws, const ServerComparison& comparison,
                     const std::vector<std::string>& removeOnServer)
{
    // Statuses and stamps are set by index, so both must be done before entries are added and
    // sorted below, which can move the others.
    for (const EntryFinding& finding : comparison.findings)
        SetEntryStatus(ws, finding.index, finding.status);
    bool stamped = false;
    // Only safe mode reads them: a project without it saves as it did.
    for (const auto& [index, stamp] : comparison.sameStamps) {
        ServerStamp& kept = ws.table.entries[static_cast<std::size_t>(index)].serverStamp;
        // A stamp that is equal already is not counted, so a comparison that changes nothing
        // leaves the project clean.
        if (ws.settings.safeMode && kept != stamp) {
            kept = stamp;
            stamped = true;
        }
    }
    bool added = false;
    for (const std::string& name : removeOnServer) {
        const auto found = std::find_if(comparison.serverOnly.begin(), comparison.serverOnly.end(),
                                        [&](const ServerOnlyPath& path) { return path.fileName == name; });
        // Names the comparison did not find, or that the table cannot hold, are passed over
        // silently.
        if (found == comparison.serverOnly.end() || !found->canBeEntry)
            continue;
        FileEntry entry;
        entry.status = FileStatus::Remove;
        entry.folder = found->item.kind == RemoteKind::Folder;
        // A folder has size -1; a file whose size the listing did not give gets 0 rather than a
        // negative size.
        entry.size = entry.folder ? -1 : std::max<std::int64_t>(found->item.size, 0);
        entry.crc32 = -1;
        entry.fileName = found->fileName;
        AddEntry(ws.table, entry);
        added = true;
    }
    if (added)
        SortTable(ws);
    if (!comparison.findings.empty() || added || stamped)
        ws.projectClean = false;
}

// Finding indices are looked up in the table given, so it must still be in the order it had when
// compared.
std::vector<std::string> ComparisonLines(const FileTable& table, const ServerComparison& comparison)
{
    std::vector<std::string> lines;
    lines.reserve(comparison.findings.size() + comparison.serverOnly.size());
    for (const EntryFinding& finding : comparison.findings)
        lines.push_back(FindingLine(table.entries[static_cast<std::size_t>(finding.index)], finding));
    for (const ServerOnlyPath& path : comparison.serverOnly)
        lines.push_back(ServerOnlyLine(path));
    return lines;
}

std::string ComparisonSummary(const ServerComparison& comparison)
{
    const std::int32_t differing = comparison.differing();
    // Findings that do not differ are the Modified entries the server already has: 5 findings with
    // 3 differing leave 2.
    const auto unmarked = static_cast<std::int32_t>(comparison.findings.size()) - differing;
    return std::to_string(comparison.compared) + " entries compared " +
           (comparison.bySize ? "by size" : "by size and CRC-32") + ": " + std::to_string(differing) +
           " differ or are missing, " + std::to_string(unmarked) + " marked for upload are there already, " +
           std::to_string(comparison.serverOnly.size()) + " only on the server";
}

} // namespace qvn
