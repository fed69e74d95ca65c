#pragma once

#include "local/site_rules.h"
#include "project/file_table.h"
#include "project/project_settings.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace qvn {

// What the upload does with one entry. A new kind gets its line in PlanUpload, its step in
// CarryOperation (upload_engine.cpp), its order rule in MayStartNow and its status after success in
// StatusAfter.
enum class PlannedAction { Remove, Create, Send };

// One operation of an upload run: the entry (a copy, as it stood when the plan was made), what is
// done with it, the bytes a file sends and the line the log gets for it.
struct PlannedOperation {
    std::int32_t index = 0;
    PlannedAction action = PlannedAction::Send;
    std::int64_t bytes = 0;
    std::string logLine;
    FileEntry entry;
    // Operations of a later phase begin only once every one of the earlier phases is done.
    int phase = 0;
    // The user chose to replace or remove the server's file though it changed there since its
    // last upload: safe mode lets it go ahead.
    bool overridesServerChange = false;
};

// A file that safe mode leaves alone: the server's listing shows it otherwise than right after
// its last upload, so someone changed it there. The entry keeps its mark.
struct ServerConflict {
    std::int32_t index = 0; // in the table
    std::string fileName;
    std::string change; // "1,310 bytes, was 1,202; modified 2026-12-25 11:02 UTC, was 2026-12-20 10:00 UTC"
    ServerStamp server; // what the listing shows now

    bool operator==(const ServerConflict&) const = default;
};
// "conflict css\site.css (changed on the server: ...)": its line in the log and the dry run.
std::string ConflictLine(const ServerConflict& conflict);

// A file changed on the server whose copy there the run fetches for a look, beside the local file
// as "<name>.server", after the login and before it changes anything. Its mark stays.
struct ServerCopy {
    std::int32_t index = 0;       // in the table
    std::int64_t size = -1;       // as the server's listing showed it; -1 where it gave none
    bool excludedByRules = false; // the project's rules keep the copy out of the site
};

// The phases of the live site's order: what no page links to yet, then what replaces a live file,
// then the removals of files, and the folders last.
inline constexpr int kNewPhase = 0;
inline constexpr int kReplacingPhase = 1;
inline constexpr int kFileRemovalPhase = 2;
inline constexpr int kFolderRemovalPhase = 3;

// What the next upload does with the table as it stands, in the order it does it and in the
// words of its log: the one list that the dry run prints, the plan dialog shows and the engine
// carries out. Removals come from the last entry to the first (the files of a folder before the
// folder), then creations and transfers from the first to the last (a folder before what goes in).
// In the live site's order new folders and the files in them come first, then the other files
// (the engine moves those its listing of their folder lacks to the first phase, after its login),
// then the removals of files, then of folders, the deepest first: no page ever links to a file
// that is not there.
//
// An operation the protection leaves out of the plan, with its "skip <name> (<why>)" line.
struct ProtectedSkip {
    enum class Reason { Protected, MayHoldProtected }; // a folder that may hold a protected path
    FileEntry entry;
    Reason reason = Reason::Protected;
    std::string line;
};

// A protected server path is never removed nor replaced, whatever its entry's mark: its operation
// is left out of the plan and told on a "skip <name> (protected)" line instead. A folder that may
// hold a protected path (itself protected, or below a rule's reach) is not removed either.
struct UploadPlan {
    std::vector<PlannedOperation> operations;
    std::vector<std::string> removals;         // the remove lines, in the order the run removes
    std::vector<ProtectedSkip> protectedSkips; // what the protection left out
    std::int32_t ignoredRemoved = 0;           // of them, entries marked Ignore
    std::int32_t foldersCreated = 0;
    std::int32_t filesSent = 0;
    std::int64_t bytesToSend = 0;
    std::vector<ServerCopy> serverCopies;

    bool removesAnything() const { return !removals.empty(); }
};
UploadPlan PlanUpload(const FileTable& table, UploadOrder order = UploadOrder::RemovalsFirst,
                      const ServerProtection& protection = {});
// The plan in the project's order, under its protection.
UploadPlan PlanUpload(const FileTable& table, const ProjectSettings& settings);
// The plan without the operations of the entries left out: this run does not touch them, so they
// keep their marks for the next. The counts follow what is left.
UploadPlan WithoutEntries(const UploadPlan& plan, const std::unordered_set<std::int32_t>& leftOut);
// Puts the operations in the order of their phases, keeping the order within each.
void OrderByPhase(UploadPlan& plan);
// The lines of the plan, its skip lines first: what a dry run shows, and what a run that succeeds
// logs.
std::vector<std::string> PlannedUploadLines(const UploadPlan& plan);
std::vector<std::string> PlannedUploadLines(const FileTable& table,
                                            UploadOrder order = UploadOrder::RemovalsFirst);

// Whether the removal pass removes the entry (Remove, and Ignore for good measure) or the
// transfer pass sends it (Modified).
bool RemovedByUpload(const FileEntry& entry);
bool SentByUpload(const FileEntry& entry);
// The log line of the entry's operation in either pass.
std::string UploadLogLine(const FileEntry& entry);

// "500.0 B", "1,024.0 B", "1.5 KB": up to three steps of 1024, one decimal, English separators.
// Takes the whole 64-bit size, so that files of 2 GiB and more show their real size.
std::string SizeText(std::int64_t bytes);

// "4 s", "2 min 5 s", "1 h 2 min": a run's length as a person says it.
std::string ShortDuration(std::chrono::milliseconds elapsed);

} // namespace qvn
