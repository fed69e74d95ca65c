#pragma once

#include "project/workspace.h"
#include "publish/server_tree.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvn {

// What the server holds of one entry of the table, against what the table says of it.
enum class ServerVerdict {
    Same,         // there, of the same size (and CRC-32 where compared)
    Missing,      // nothing of that name on the server
    OtherKind,    // a folder where the entry is a file, or the other way round
    OtherSize,    // a file of another size
    OtherContent, // a file of the same size whose CRC-32 differs
};

// An entry the comparison has something to say about: one whose status it changes, or one that
// differs from the server and is marked for upload already.
struct EntryFinding {
    std::int32_t index = 0;
    ServerVerdict verdict = ServerVerdict::Same;
    FileStatus status = FileStatus::Unchanged; // what the entry becomes: Unchanged or Modified
    std::int64_t serverSize = -1;
};

// A file or folder on the server that no entry of the table names.
struct ServerOnlyPath {
    std::string fileName; // as an entry would name it, "\" between parts
    ServerItem item;
    bool canBeEntry = true; // false for a name the table cannot hold (a "\" or a control character in it)
};

struct ServerComparison {
    std::vector<EntryFinding> findings;     // in table order
    std::vector<ServerOnlyPath> serverOnly; // in name order, a folder before what it holds
    // What the listing showed of each entry found the same, by table index: safe mode's stamps once
    // the comparison is applied, so that an adopted site is guarded from its first upload on.
    std::vector<std::pair<std::int32_t, ServerStamp>> sameStamps;
    std::int32_t compared = 0; // entries compared
    bool bySize = true;        // no CRC-32 was compared
    int connections = 0;

    // The server holds what the table says, and nothing besides.
    bool matches() const;
    std::int32_t differing() const;
};

// Compares the table's entries marked Unchanged or Modified with the server's tree. A file of the
// same size counts as the same when no CRC-32 was asked (bySize); with the server's CRC-32 it must
// match the table's.
ServerComparison CompareWithServer(const FileTable& table, const ServerListing& listing);

// Lists the server and compares, on the project's connections; the server's CRC-32 is asked of
// each file of the table's size where the server offers one.
SessionResult<ServerComparison> CompareProjectWithServer(Workspace& ws, const TreeSessionMaker& makeSession);

// Why a comparison by size alone does not do where the project checks each file by its CRC-32.
inline constexpr const char* kNoServerChecksum =
    "the server offers no CRC-32 of its own (neither XCRC nor HASH), so files of the same size cannot be "
    "compared by content, as the project's check after sending asks. Set that check to Size to compare by "
    "size, or use a server that offers one.";

// Sets the statuses the comparison found (in safe mode also the stamps of the entries found the
// same), and adds each of the server's own paths named in removeOnServer (file names as
// ServerOnlyPath gives them) as an entry marked Remove, so that the next upload removes it. Sorts
// and reports the table replaced when it added any.
void ApplyComparison(Workspace& ws, const ServerComparison& comparison,
                     const std::vector<std::string>& removeOnServer = {});

// One line per finding and server-only path, as the report and the window show them:
// "differs  css\site.css (1,202 bytes here, 1,310 on the server)", "server   old.html (323 bytes,
// 2026-12-20 10:00)".
std::vector<std::string> ComparisonLines(const FileTable& table, const ServerComparison& comparison);
// "20000 entries compared by size: 55 differ, 19945 the same, 50 only on the server".
std::string ComparisonSummary(const ServerComparison& comparison);

} // namespace qvn
