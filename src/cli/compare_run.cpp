/*
 * Compares a project with what its server holds and turns the result into printed lines and an
 * exit status. RunCompare settles the file, the lock and the opening of the project; Compare then
 * runs Update on the table, lists the server through a session and prints before it applies
 * anything.
 */
#include "cli/compare_run.h"

#include "cli/unattended_run.h"
#include "platform/system_info.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "publish/ftp_error_text.h"
#include "publish/remote_compare.h"
#include "publish/session_factory.h"
#include "scan/update_command.h"

#include <cstring>

namespace qvn {
namespace {

int Compare(Workspace& ws, bool apply, const std::string& trustedKey, std::FILE* out)
{
    // A key in this form also becomes the TLS pin in the settings, before the session is made from
    // them; any other form reaches MakeSession only as an argument.
    if (trustedKey.starts_with("sha256//"))
        ws.settings.tlsPin = trustedKey;
    // Update's lines would start the log afresh for a look that changes nothing.
    if (!apply)
        ws.settings.logPath.clear();
    RunUpdateCommand(ws);
    // A project that checks each file by its CRC-32 after sending asks the same of the comparison.
    const bool requireChecksum = ws.settings.verify == ProjectSettings::Verification::Checksum;
    const SessionResult<ServerComparison> comparison = CompareProjectWithServer(ws, [&](bool mayAsk) {
        return MakeSession(ws.settings, {ws.screen, ws.cancelRequested}, trustedKey, mayAsk);
    });
    if (!comparison) {
        TellOnStandardError("the comparison with " + ws.settings.server +
                            " failed: " + SessionFailureText(comparison.error()) + " Nothing was changed.");
        return kCompareFailed;
    }
    // Sizes alone would let two files of equal length and different content pass as the same, so
    // such a comparison is refused before a line of it is printed.
    if (requireChecksum && comparison->bySize) {
        TellOnStandardError(std::string(kNoServerChecksum) + " Nothing was changed.");
        return kCompareFailed;
    }
    for (const std::string& line : ComparisonLines(ws.table, *comparison))
        std::fprintf(out, "%s\n", line.c_str());
    std::fprintf(out, "%s\n", ComparisonSummary(*comparison).c_str());
    std::fflush(out);
    if (apply) {
        ApplyComparison(ws, *comparison);
        if (!WriteProject(ws)) {
            TellOnStandardError(
                "could not save the project file " + ws.settings.projectPath +
                "; it is kept as it was before. Check the free space and the rights of its folder.");
            return kCompareFailed;
        }
    }
    // Applying does not turn a difference into a match: a server that differed still gives 1 after
    // a successful save.
    return comparison->matches() ? kServerMatches : kServerDiffers;
}

} // namespace

int RunCompare(Workspace& ws, const std::string& projectPath, bool apply, const std::string& trustedKey,
               std::FILE* out)
{
    if (TellIfMissing(projectPath))
        return kCompareFailed;
    if (!apply)
        return OpenForUpload(ws, projectPath) ? Compare(ws, false, trustedKey, out) : kCompareFailed;
    // Applying saves the project, which no other run or window may do meanwhile.
    const ProjectLock lock(projectPath);
    if (!lock.held()) {
        TellOnStandardError(
            lock.heldByOther()
                ? "the project " + projectPath +
                      " is open for a run or a save in another Quorvane right now; nothing was "
                      "changed. Compare again once it has ended."
                : "cannot lock " + ProjectLockPath(projectPath) + " (" + SystemErrorText(lock.error()) +
                      "). The project's folder must be writable.");
        return kCompareFailed;
    }
    // The lock lives until this returns, so both reading and saving the project lie inside it; a
    // project read before locking could be saved over another run's newer one.
    return OpenForUpload(ws, projectPath) ? Compare(ws, true, trustedKey, out) : kCompareFailed;
}

} // namespace qvn
