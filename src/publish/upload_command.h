#pragma once

#include "project/workspace.h"
#include "publish/parallel_upload.h"
#include "publish/remote_session.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvn {

// meUpload over the real network: the command below with the session of the project's
// transport. trustedKey: a server key the user trusts for this run ("sha256//..." or "SHA256:...").
void RunUploadCommand(Workspace& ws, const std::string& trustedKey = {});
// The local folder, server, user and password are all given: an upload may start.
bool UploadSettingsComplete(const ProjectSettings& settings);
// meUpload: refuses silently while the server, user, password or local folder is empty;
// otherwise shows the log, writes the start and end lines around Upload and keeps the window's
// input disabled meanwhile.
void RunUploadCommand(Workspace& ws, RemoteSession& session);
// The same on as many sessions as the project's connections setting asks for, each made by
// makeSession; with one connection exactly the run above.
void RunUploadCommand(Workspace& ws, const SessionMaker& makeSession);
// What the command does around the session itself, the session being upload.
void RunAroundUpload(Workspace& ws, const std::function<void()>& upload);
// The session itself: removals from the last entry down, then folders and files from the first
// entry up. Statuses change in the table as each operation succeeds.
void Upload(Workspace& ws, RemoteSession& session);
enum class PlannedAction { Remove, Create, Send };
// One operation of an upload run: the entry, what is done with it, the bytes a file sends and the
// line the log gets for it.
struct PlannedOperation {
    std::int32_t index = 0;
    PlannedAction action = PlannedAction::Send;
    std::int64_t bytes = 0;
    std::string logLine;
};
// What Upload does with the table as it stands, in its order, when every operation succeeds.
std::vector<PlannedOperation> PlannedOperations(const FileTable& table);
// The operation lines Upload logs for the table as it stands, in its order, when every operation
// succeeds: what a dry run shows.
std::vector<std::string> PlannedUploadLines(const FileTable& table);

// Whether the removal pass removes the entry (Remove, and Ignore for good measure) or the
// transfer pass sends it (Modified).
bool RemovedByUpload(const FileEntry& entry);
bool SentByUpload(const FileEntry& entry);
// The log line of the entry's operation in either pass.
std::string UploadLogLine(const FileEntry& entry);

// remoteFolder + fileName with "/" for every "\".
std::string RemotePath(const std::string& remoteFolder, const std::string& fileName);
// "500.0 B", "1,024.0 B", "1.5 KB": up to three steps of 1024, one decimal, English separators.
// Takes the whole 64-bit size, so that files of 2 GiB and more show their real size.
std::string SizeText(std::int64_t bytes);

} // namespace qvn
