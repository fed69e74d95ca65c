#include "publish/upload_command.h"

#include "local/lowered_names.h"
#include "platform/system_info.h"
#include "project/activity_log.h"
#include "publish/curl_ftp_session.h"
#include "publish/ftp_error_text.h"
#include "publish/session_factory.h"
#include "publish/upload_steps.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace qvn {
namespace {

// One decimal, rounded half away from zero, "," between groups of three.
std::string GroupedOneDecimal(double value)
{
    const auto tenths = static_cast<std::int64_t>(std::floor(std::fabs(value) * 10.0 + 0.5));
    std::string whole = std::to_string(tenths / 10);
    for (auto at = static_cast<std::ptrdiff_t>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), ",");
    return (value < 0 && tenths != 0 ? "-" : "") + whole + "." + std::to_string(tenths % 10);
}

void ErrorStep(Workspace& ws, const SessionFailure& failure)
{
    WriteLog(ws, "ERROR: " + SessionFailureText(failure));
    ws.cancelRequested = true;
}

class UploadRun {
  public:
    UploadRun(Workspace& ws, RemoteSession& session)
        : ws_(ws), lowered_(ws.settings.localFolder), rules_(ws.settings, ws.table), steps_(session, rules_)
    {
    }

    void removalPass()
    {
        for (std::int32_t i = ws_.table.lastIndex; i >= 0; --i) {
            if (ws_.cancelRequested)
                return;
            const FileEntry& entry = ws_.table.entries[static_cast<std::size_t>(i)];
            if (!RemovedByUpload(entry))
                continue;
            showProgress(i, entry.folder ? "rmdir " : "del ");
            WriteLog(ws_, UploadLogLine(entry));
            const StepResult removed = steps_.remove(entry);
            if (entry.status != FileStatus::Remove)
                continue; // an ignored entry's removal is tried each run and never reported
            if (removed)
                SetEntryStatus(ws_, i, FileStatus::Removed);
            else if (failStep(removed.error()))
                return;
        }
    }

    void transferPass()
    {
        for (std::int32_t i = 0; i <= ws_.table.lastIndex; ++i) {
            if (ws_.cancelRequested)
                return;
            const FileEntry& entry = ws_.table.entries[static_cast<std::size_t>(i)];
            if (!SentByUpload(entry))
                continue;
            const StepResult outcome = entry.folder ? makeFolder(i) : sendFile(i);
            if (outcome)
                SetEntryStatus(ws_, i, FileStatus::Unchanged);
            else if (failStep(outcome.error()))
                return;
        }
    }

  private:
    // Writes the entry's ERROR line; true when the run ends with it.
    bool failStep(const StepFailure& failure)
    {
        WriteLog(ws_, "ERROR: " + failure.text);
        if (failure.endsRun)
            ws_.cancelRequested = true;
        return failure.endsRun;
    }

    StepResult makeFolder(std::int32_t i)
    {
        const FileEntry& entry = ws_.table.entries[static_cast<std::size_t>(i)];
        showProgress(i, "mkdir ");
        WriteLog(ws_, UploadLogLine(entry));
        return steps_.makeFolder(entry);
    }

    StepResult sendFile(std::int32_t i)
    {
        const FileEntry& entry = ws_.table.entries[static_cast<std::size_t>(i)];
        const std::string prefix = showProgress(i, "put ");
        WriteLog(ws_, UploadLogLine(entry));
        const std::string local = EntryPathOnDisk(AddPathSeparator(ws_.settings.localFolder) + entry.fileName,
                                                  entry, ws_.settings.toLowerCase, lowered_);
        const StepResult outcome = steps_.sendFile(entry, local, progress(prefix));
        if (steps_.renameNoteDue())
            WriteLog(ws_, kRenameNote);
        return outcome;
    }

    // Shows the progress text and gives back its prefix.
    std::string showProgress(std::int32_t index, const std::string& action)
    {
        const std::string prefix = ws_.language.LanguageText(Message::Uploading) + " (" +
                                   std::to_string(index + 1) + "/" + std::to_string(ws_.table.lastIndex + 1) +
                                   ") " + action;
        ws_.events.entryInProgress(index, ws_.table.count());
        ws_.status.ShowProgress(previousPercent_, currentPercent_, index, ws_.table.lastIndex, prefix);
        return prefix;
    }

    // While a file is on its way the status line shows the bytes sent; showing it lets window
    // messages through now and then, so that Escape reaches cancelRequested and stops the transfer.
    TransferProgress progress(const std::string& prefix)
    {
        return [this, prefix](std::int64_t sent, std::int64_t total) {
            ws_.events.transferProgress(sent, total);
            if (sent > 0 && sent < total)
                ws_.status.ShowStatus(prefix + SizeText(sent) + " / " + SizeText(total));
            return !ws_.cancelRequested;
        };
    }

    Workspace& ws_;
    LoweredNameFinder lowered_; // walks the local folder only when a lower-cased name is not found
    UploadRules rules_;
    EntrySteps steps_;
    int previousPercent_ = 0;
    int currentPercent_ = 0;
};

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

// The log line of the entry's operation in either pass.
std::string UploadLogLine(const FileEntry& entry)
{
    if (RemovedByUpload(entry))
        return (entry.folder ? "rmdir " : "del   ") + entry.fileName;
    if (entry.folder)
        return "mkdir " + entry.fileName;
    return "put   " + entry.fileName + " (" + SizeText(entry.size) + ")";
}

std::string RemotePath(const std::string& remoteFolder, const std::string& fileName)
{
    std::string path = remoteFolder + fileName;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string SizeText(std::int64_t bytes)
{
    static const char* const units[] = {" B", " KB", " MB", " GB"};
    auto number = static_cast<float>(bytes);
    int unit = 0;
    while (unit < 3 && number > 1024.0f) {
        number /= 1024.0f;
        ++unit;
    }
    return GroupedOneDecimal(number) + units[unit];
}

std::vector<PlannedOperation> PlannedOperations(const FileTable& table)
{
    std::vector<PlannedOperation> operations;
    for (std::int32_t i = table.lastIndex; i >= 0; --i)
        if (const FileEntry& entry = table.entries[static_cast<std::size_t>(i)]; RemovedByUpload(entry))
            operations.push_back({i, PlannedAction::Remove, 0, UploadLogLine(entry)});
    for (std::int32_t i = 0; i <= table.lastIndex; ++i)
        if (const FileEntry& entry = table.entries[static_cast<std::size_t>(i)]; SentByUpload(entry))
            operations.push_back({i, entry.folder ? PlannedAction::Create : PlannedAction::Send,
                                  entry.folder ? 0 : entry.size, UploadLogLine(entry)});
    return operations;
}

std::vector<std::string> PlannedUploadLines(const FileTable& table)
{
    std::vector<std::string> lines;
    for (PlannedOperation& operation : PlannedOperations(table))
        lines.push_back(std::move(operation.logLine));
    return lines;
}

void Upload(Workspace& ws, RemoteSession& session)
{
    ws.cancelRequested = false;
    WriteLog(ws, "connect " + ws.settings.server);
    if (const SessionResult<> opened = session.open(); !opened) {
        ErrorStep(ws, opened.error());
        return;
    }
    if (const SessionResult<> connected =
            session.connect(ws.settings.server, ws.settings.user, ws.settings.password);
        !connected) {
        ErrorStep(ws, connected.error());
        WriteLog(ws, "disconnect");
        session.close();
        return;
    }
    // The log's lines stay as they are; the status line says how the channel is protected.
    if (const std::string channel = session.channelDescription(); !channel.empty())
        ws.status.ShowStatus("connect " + ws.settings.server + " (" + channel + ")");
    UploadRun run(ws, session);
    run.removalPass();
    run.transferPass();
    session.close();
    WriteLog(ws, "disconnect");
}

bool UploadSettingsComplete(const ProjectSettings& settings)
{
    // SFTP may log in without one: through the SSH agent, or with a key file without a passphrase.
    const bool passwordNeeded = settings.transport != Transport::Sftp;
    return !settings.localFolder.empty() && !settings.server.empty() &&
           (!settings.password.empty() || !passwordNeeded) && !settings.user.empty();
}

void RunUploadCommand(Workspace& ws, RemoteSession& session)
{
    RunAroundUpload(ws, [&] { Upload(ws, session); });
}

void RunUploadCommand(Workspace& ws, const SessionMaker& makeSession)
{
    if (ws.settings.connections <= 1) {
        const std::unique_ptr<RemoteSession> session = makeSession(true);
        RunUploadCommand(ws, *session);
        return;
    }
    RunAroundUpload(ws, [&] { UploadOnConnections(ws, makeSession, ws.settings.connections); });
}

void RunAroundUpload(Workspace& ws, const std::function<void()>& upload)
{
    if (!UploadSettingsComplete(ws.settings))
        return;
    // A caller that keeps the input disabled around the command (the unattended run) keeps it so.
    const bool inputWasEnabled = ws.screen.inputEnabled();
    ws.screen.setInputEnabled(false);
    ws.status.ShowStatus(ws.language.LanguageText(Message::Uploading));
    ws.projectClean = false;
    // The run's lines appear in the log as they are written.
    ws.events.viewWanted(ProjectView::Log);

    const auto start = std::chrono::system_clock::now();
    WriteLog(ws, "upload start " + TimeStamp(start));
    upload();
    const auto end = std::chrono::system_clock::now();
    WriteLog(ws, "upload ende  " + TimeStamp(end) + "  (" + ElapsedText(start, end) + ")");

    ws.status.ShowStatus(ws.language.LanguageText(Message::RunDone));
    ws.screen.setInputEnabled(inputWasEnabled);
}

void RunUploadCommand(Workspace& ws, const std::string& trustedKey)
{
    // A certificate key trusted on the command line is the project's from now on, as one trusted
    // in the window.
    if (trustedKey.starts_with("sha256//"))
        ws.settings.tlsPin = trustedKey;
    // One cap for the whole run, however many connections share it.
    RunUploadCommand(ws, [&, pacer = RunPacer(ws.settings)](bool mayAsk) {
        return MakeSession(ws, trustedKey, mayAsk, pacer);
    });
}

} // namespace qvn
