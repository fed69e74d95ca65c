#include "cli/unattended_run.h"

#include "platform/file_ops.h"
#include "platform/profile_reader.h"
#include "platform/system_info.h"
#include "project/password_protection.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "project/upload_journal.h"
#include "publish/ftp_error_text.h"
#include "publish/plan_conflicts.h"
#include "publish/removal_guard.h"
#include "publish/server_stamps.h"
#include "publish/session_factory.h"
#include "publish/upload_command.h"
#include "scan/update_command.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace qvn {

namespace {

std::string SavedPassword(const std::string& projectPath)
{
    return ReadProfileString("general", "password", 4096, projectPath);
}

bool HasSavedPassword(const std::string& projectPath)
{
    return !SavedPassword(projectPath).empty();
}

std::string PasswordProblem(const std::string& projectPath)
{
    const std::string stored = SavedPassword(projectPath);
    if (!IsProtectedPassword(stored))
        return "has no saved password. Enter the password in the project's settings and save.";
    const std::string keyPath = PasswordKeyPath();
    if (!FileExists(keyPath))
        return "has a saved password whose key is not here: this user has no " + keyPath +
               ". Run Quorvane as the user who saved the project (the key lies in that user's "
               "configuration folder), or enter the password again in the project's settings and save.";
    return "has a saved password that this user's key (" + keyPath +
           ") does not open: another user saved it, or the key was replaced, or the value is damaged. Run "
           "Quorvane as the user who saved the project, or enter the password again in the project's "
           "settings and save.";
}

// Each thing the upload needs and lacks, with what to do about it. Without them the upload
// would silently do nothing, and saving would drop a password that only another user's key opens.
std::vector<std::string> ProblemsBeforeUpload(const ProjectSettings& settings)
{
    std::vector<std::string> problems;
    const auto add = [&](const std::string& text) {
        problems.push_back("the project " + settings.projectPath + " " + text);
    };
    if (settings.localFolder.empty())
        add("names no local folder. Choose the site's folder in the project's settings.");
    // Update would only note it on the status line, which nobody watching a cron job sees.
    else if (!FolderExists(settings.localFolder))
        add("has the local folder " + settings.localFolder +
            ", which does not exist. Check that its disk is mounted, or correct the folder in the project's "
            "settings.");
    if (settings.server.empty())
        add("names no server. Enter the FTP server in the project's settings.");
    if (settings.user.empty())
        add("names no user. Enter the FTP user name in the project's settings.");
    if (!settings.passwordVariable.empty() && settings.password.empty()) {
        add("takes its password from the environment variable " + settings.passwordVariable +
            ", which is not set or empty here. Set it in the run's environment (in a CI pipeline: a secret "
            "of the job).");
        return problems;
    }
    // SFTP may do without a password (the agent, a key without a passphrase), but not without
    // one that was saved and cannot be opened here.
    if (settings.password.empty() &&
        (settings.transport != Transport::Sftp || HasSavedPassword(settings.projectPath)))
        add(PasswordProblem(settings.projectPath));
    return problems;
}

} // namespace

bool OpenForUpload(Workspace& ws, const std::string& projectPath, const std::string& passwordVariable)
{
    ws.settings.projectPath = projectPath;
    if (!ReadProject(ws))
        return false; // ReadProject has said why
    if (!passwordVariable.empty())
        UsePasswordVariable(ws, passwordVariable);
    std::vector<std::string> problems = ProblemsBeforeUpload(ws.settings);
    for (const Workspace::SettingNote& note : ws.settingNotes)
        if (note.stopsUnattendedRuns)
            problems.push_back(note.text);
        else
            TellOnStandardError(note.text);
    for (const std::string& problem : problems)
        TellOnStandardError(problem);
    if (!problems.empty())
        TellOnStandardError("nothing was changed.");
    return problems.empty();
}

bool TellIfMissing(const std::string& projectPath)
{
    if (FileExists(projectPath))
        return false;
    TellOnStandardError("the project file " + projectPath +
                        " does not exist or is a folder. Give the path of a saved "
                        "project (.qvn).");
    return true;
}

namespace {

// Why the removals Update has marked are too many to make unattended; empty when they are not.
std::string RemovalsRefusedText(const Workspace& ws, const UploadPlan& plan, std::int32_t files)
{
    const RemovalCheck check = CheckRemovals(ws, plan, files);
    const std::string& folder = ws.settings.localFolder;
    switch (check.verdict) {
    case RemovalCheck::Verdict::Allowed:
        return {};
    case RemovalCheck::Verdict::EmptiesSite:
        return "every one of the " + std::to_string(check.files) +
               " files of the project is gone from the local folder " + folder +
               ", so this run would empty the site on the server. Nothing was sent or saved. Check that " +
               "the folder's disk is mounted and its build did not fail; to empty the site on purpose, "
               "upload once " +
               "from the window.";
    case RemovalCheck::Verdict::OverCap:
        return "this run would remove " + std::to_string(check.removals) +
               " files and folders from the server, more " + "than the project's cap of " +
               std::to_string(ws.settings.maxRemovals) + " (maxremove). Nothing " +
               "was sent or saved. Check the local folder " + folder +
               "; if the removals are meant, upload once " + "from the window or raise the cap.";
    }
    return {};
}

// The dry run's last line: what the rules kept out of this run.
std::string RulesCountLine(const UpdateSummary& updated, const UploadPlan& plan)
{
    const auto counted = [](std::int32_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    return "rules: " + counted(updated.excludedPaths, "path", "paths") + " excluded in the local folder, " +
           counted(updated.excludedEntries, "entry", "entries") + " excluded from the list, " +
           counted(static_cast<std::int32_t>(plan.protectedSkips.size()), "path", "paths") +
           " protected on the server";
}

} // namespace

int RunUnattended(Workspace& ws, const std::string& projectPath, const std::string& trustedKey)
{
    UnattendedOptions options;
    options.trustedKey = trustedKey;
    return RunUnattended(ws, projectPath, options);
}

int RunUnattended(Workspace& ws, const std::string& projectPath, const UnattendedOptions& options,
                  UploadOutcome* outcome)
{
    if (TellIfMissing(projectPath))
        return kRunImpossible;
    const ProjectLock lock(projectPath);
    if (!lock.held()) {
        if (lock.heldByOther()) {
            if (options.onlyWhenChanged)
                return kRunProjectBusy;
            TellOnStandardError(
                "the project " + projectPath +
                " is open for a run or a save in another Quorvane (a window or another run) right now; this "
                "run "
                "changed nothing. The next run will take up whatever is left.");
            return kRunProjectBusy;
        }
        TellOnStandardError("cannot lock the project file " + projectPath + " (" +
                            SystemErrorText(lock.error()) +
                            "). This user must be able to read it for an unattended run.");
        return kRunImpossible;
    }

    if (!OpenForUpload(ws, projectPath, options.passwordVariable))
        return kRunImpossible;
    if (options.beforeUpdate)
        options.beforeUpdate();
    const std::int32_t filesBefore = FilesOnTheSite(ws);
    const UpdateSummary updated = RunUpdateCommand(ws);
    const UploadPlan plan = PlanUpload(ws.table, ws.settings);
    // A local folder that lost its files must not empty the live site while nobody watches.
    if (const std::string refused = RemovalsRefusedText(ws, plan, filesBefore); !refused.empty()) {
        TellOnStandardError(refused);
        return kRunImpossible;
    }
    UploadOutcome uploaded;
    // What the protection keeps stays marked: alone it is no work.
    if (!options.onlyWhenChanged || !plan.operations.empty()) {
        const HeldJournal journal(ws); // a run killed before its save forgets nothing sent
        uploaded = RunUploadCommand(ws, plan, options.trustedKey);
    }
    // The log says it on standard output; cron's owner may read only standard error.
    if (uploaded.end == RunEnd::Failed && !uploaded.failures.empty())
        TellOnStandardError("the upload stopped: " + uploaded.failures.back().text +
                            " Nothing more was sent; the next run takes up what is left.");
    if (!uploaded.conflicts.empty()) {
        const bool one = uploaded.conflicts.size() == 1;
        TellOnStandardError(std::to_string(uploaded.conflicts.size()) + (one ? " file was" : " files were") +
                            " changed on the server since " + (one ? "its" : "their") +
                            " last upload and left there as " + (one ? "it is" : "they are") +
                            " (the log's conflict lines say what changed); marked as before, the next run "
                            "checks again. Look at the server's copy, then upload from the window to keep it "
                            "or overwrite it.");
    }
    const bool saved = (options.onlyWhenChanged && !HasUnsavedChanges(ws)) || WriteProject(ws);
    if (outcome)
        *outcome = uploaded;

    int status = kRunClean;
    if (!saved) {
        TellOnStandardError(
            "could not save the project file " + projectPath + ": " + ws.saveFailure +
            ". It is kept as it was before the run; mend the cause, and the next run saves again.");
        status = kRunWithErrors;
    }
    // What Update could not see is left as it was; cron must still tell the owner.
    if (uploaded.failed() > 0 || updated.skipped > 0 || !uploaded.conflicts.empty())
        status = kRunWithErrors;
    return status;
}

int RunDryRun(Workspace& ws, const std::string& projectPath, std::FILE* out,
              const std::string& passwordVariable)
{
    // No lock: nothing here writes, so nothing can interleave with a run that holds it.
    if (TellIfMissing(projectPath) || !OpenForUpload(ws, projectPath, passwordVariable))
        return kRunImpossible;
    // Update's lines would start the log file afresh; without a log path they reach no file.
    ws.settings.logPath.clear();
    const std::int32_t filesBefore = FilesOnTheSite(ws);
    const UpdateSummary updated = RunUpdateCommand(ws);
    UploadPlan plan = PlanUpload(ws.table, ws.settings);
    // The run would stop here: the plan is not what would happen, the refusal is.
    if (const std::string refused = RemovalsRefusedText(ws, plan, filesBefore); !refused.empty()) {
        TellOnStandardError(refused);
        return kRunImpossible;
    }
    // Safe mode's look at the server changes nothing there, and without it the plan would not be
    // what the run does.
    const std::unique_ptr<RemoteSession> session = MakeSession(ws.settings, {ws.screen, ws.cancelRequested});
    const SessionResult<std::vector<ServerConflict>> conflicts = FindPlanConflicts(ws, plan, *session);
    if (!conflicts) {
        TellOnStandardError("safe mode could not look at the server for files changed there: " +
                            SessionFailureText(conflicts.error()) + " The run would stop there as well.");
        return kRunImpossible;
    }
    // In the run's order: what the protection keeps is told first, the conflicts after the login.
    for (const ProtectedSkip& skip : plan.protectedSkips)
        std::fprintf(out, "%s\n", skip.line.c_str());
    for (const ServerConflict& conflict : *conflicts)
        std::fprintf(out, "%s\n", ConflictLine(conflict).c_str());
    HoldBack(plan, *conflicts);
    for (const PlannedOperation& operation : plan.operations)
        std::fprintf(out, "%s\n", operation.logLine.c_str());
    std::fprintf(out, "%s\n", RulesCountLine(updated, plan).c_str());
    std::fflush(out);
    return conflicts->empty() ? kRunClean : kRunWithErrors;
}

void TellOnStandardError(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "Quorvane: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace qvn
