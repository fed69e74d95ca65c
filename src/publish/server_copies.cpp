/*
 * Downloads the server's version of chosen entries beside their local files and logs what came of
 * each. A failed fetch is added to the failures and the loop goes on with the next copy, while a
 * cancel or an index outside the table ends it.
 */
#include "publish/server_copies.h"

#include "local/lowered_names.h"
#include "platform/system_info.h"
#include "project/activity_log.h"
#include "publish/ftp_error_text.h"
#include "publish/upload_steps.h"

namespace qvn {

std::string ServerCopyName(const std::string& fileName)
{
    return fileName + ".server";
}

void FetchServerCopies(Workspace& ws, RemoteSession& session, const std::vector<ServerCopy>& copies,
                       std::vector<FailedEntry>& failures)
{
    const ProjectSettings& settings = ws.settings;
    LoweredNameFinder lowered(settings.localFolder);
    for (const ServerCopy& copy : copies) {
        if (ws.cancelRequested || copy.index < 0 || copy.index > ws.table.lastIndex)
            break;
        const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(copy.index)];
        const std::string copyName = ServerCopyName(entry.fileName);
        WriteLog(ws, "get   " + copyName + " (the server's copy" +
                         (copy.size >= 0 ? ", " + SizeText(copy.size) : std::string()) + ")");
        // The path is the entry's own, never one a server's listing named, and stays inside the
        // local folder.
        SessionResult<> fetched = Failed(SessionError::InvalidName);
        // A folder or an entry whose name fails the check keeps the InvalidName failure set above,
        // so it is logged and reported like a failed download without the server being asked.
        if (IsSafeFileName(entry.fileName) && !entry.folder) {
            // The path on disk is worked out for the entry itself and the suffix added afterwards,
            // so the copy lands next to the file that the entry stands for.
            const std::string local = EntryPathOnDisk(AddPathSeparator(settings.localFolder) + entry.fileName,
                                                      entry, settings.toLowerCase, lowered) +
                                      ".server";
            // The progress callback watches the cancel flag while bytes arrive, so a long download
            // can stop midway; the test at the top of the loop covers only the time between
            // copies.
            fetched = session.getFile(RemotePath(settings.remoteFolder, entry.fileName), local,
                                      [&ws](std::int64_t, std::int64_t) { return !ws.cancelRequested; });
        }
        if (!fetched) {
            const std::string text = SessionFailureText(fetched.error());
            WriteLog(ws, "ERROR: " + text);
            // The line count is read after the ERROR line has been logged, so the order of these
            // two statements matters.
            failures.push_back({copy.index, text, fetched.error(), ws.logLinesWritten});
        } else if (!copy.excludedByRules) {
            WriteLog(ws, "note: the project's rules do not exclude " + copyName +
                             ", so Update takes it for part of the site: delete it after the look, or "
                             "exclude *.server");
        }
    }
}

} // namespace qvn
