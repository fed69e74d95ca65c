#pragma once

#include "project/file_table.h"
#include "publish/remote_session.h"
#include "publish/upload_plan.h"

#include <cstdint>
#include <string>
#include <vector>

// Safe mode: what the server's listing showed of each entry right after its upload, and the check
// before the next upload replaces or removes it. Both read the same kind of listing (MLSD, LIST or
// the SFTP folder read), whose times may be minutes or days, in the server's own zone: only a
// listing compares with a listing. A folder that holds few of the files concerned is not listed:
// its files are asked for by name in the listing's own form (MLST, STAT), all of the run's at once
// where the transport can, so an entry costs no round trip of its own; other folders are listed
// once per run.
namespace qvn {

ServerStamp StampOf(const RemoteItem& item);

// What the listing shows now that differs from the stamp, in words ("1,310 bytes, was 1,202");
// empty when nothing does. Times are compared where both are known; a time at midnight is the
// day an older file's listing shows in place of its time, and matches any time of that day.
std::string ServerChange(const ServerStamp& recorded, const RemoteItem& now);

// Whether safe mode looks at the server before the operation: it replaces or removes a file whose
// stamp is known, and the user has not chosen to override a change there.
bool CheckedBySafeMode(const PlannedOperation& operation);

// Lists each folder of the plan's checked operations once and gives the files that changed there
// since their upload, in the plan's order. A file or folder that is gone holds nothing to lose. A
// failure where a folder that is there cannot be listed.
SessionResult<std::vector<ServerConflict>> FindServerConflicts(RemoteSession& session, const UploadPlan& plan,
                                                               const std::string& remoteFolder);

// Takes the operations of the conflicts out of the plan, and the removals of the folders that hold
// them, which the server would refuse as not empty.
void HoldBack(UploadPlan& plan, const std::vector<ServerConflict>& conflicts);

// After an upload: lists each folder that holds one of the entries (table indices) once and
// records what it shows of each. An entry that its listing lacks, or whose folder cannot be
// listed, keeps no stamp. Gives the number of entries left without one.
std::size_t RecordServerStamps(FileTable& table, RemoteSession& session,
                               const std::vector<std::int32_t>& indices, const std::string& remoteFolder);

} // namespace qvn
