#include "publish/upload_command.h"

#include "local/lowered_names.h"
#include "platform/system_info.h"
#include "project/activity_log.h"
#include "publish/curl_ftp_session.h"
#include "publish/ftp_error_text.h"
#include "publish/session_factory.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <unordered_set>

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

// The operation, unless the name is one no server should be sent.
// The second line of defence after the project reader.
template <typename Operation> SessionResult<> Carry(const FileEntry& entry, Operation operation)
{
    if (!IsSafeFileName(entry.fileName))
        return Failed(SessionError::InvalidName);
    return operation();
}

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

void ErrorStep(Workspace& ws, const SessionFailure& failure)
{
    WriteLog(ws, "ERROR: " + SessionFailureText(failure));
    ws.cancelRequested = true;
}

// A refusal of one name or one file (a permanent 5xx reply), or a local file that is gone or
// cannot be read, concerns that entry alone; anything else means the connection is no longer
// fit for the next entry.
bool ConcernsOneEntry(const SessionFailure& failure)
{
    switch (failure.error) {
    case SessionError::ServerReply: {
        if (!failure.reply)
            return false;
        std::string reply = *failure.reply;
        while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
            reply.pop_back();
        // A transport without numbered replies (SFTP) words a refusal of the one name instead.
        const auto lastLine = reply.rfind('\n');
        const char first = reply.size() > lastLine + 1 ? reply[lastLine + 1] : '\0';
        return first == '5' || (first != '\0' && !std::isdigit(static_cast<unsigned char>(first)));
    }
    case SessionError::InvalidName:
    case SessionError::ItemNotFound:
    case SessionError::Internal:
        return true;
    default:
        return false;
    }
}

bool IsRefusal(const SessionResult<>& outcome)
{
    return !outcome && outcome.error().error == SessionError::ServerReply;
}

// Why an entry's step failed: the text of its ERROR line, and whether the run cannot go on.
struct StepFailure {
    std::string text;
    bool endsRun = false;
};
using StepResult = std::expected<void, StepFailure>;

std::unexpected<StepFailure> StepFailed(const SessionFailure& failure)
{
    return std::unexpected(StepFailure{SessionFailureText(failure), !ConcernsOneEntry(failure)});
}

// A look at the server that did not tell: a broken connection is the news; a server that cannot
// answer leaves the refusal that made the run look as the reason.
std::unexpected<StepFailure> LookFailed(const SessionFailure& refusal, const SessionFailure& lookFailure)
{
    return StepFailed(ConcernsOneEntry(lookFailure) ? refusal : lookFailure);
}

// The name a put goes to before it replaces `remote`: hidden, in the same folder, and with an
// ending that no page links to, so a later run knows it for its own.
std::string TemporaryName(const std::string& name, char separator)
{
    const auto slash = name.find_last_of(separator);
    const std::size_t partStart = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, partStart) + "." + name.substr(partStart) + ".qvn-part";
}

class UploadRun {
  public:
    UploadRun(Workspace& ws, RemoteSession& session)
        : ws_(ws), session_(session), lowered_(ws.settings.localFolder)
    {
        if (ws.settings.temporaryNames)
            for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
                entryNames_.insert(ws.table.entries[static_cast<std::size_t>(i)].fileName);
    }

    void removalPass()
    {
        for (std::int32_t i = ws_.table.lastIndex; i >= 0; --i) {
            if (ws_.cancelRequested)
                return;
            const FileEntry& entry = ws_.table.entries[static_cast<std::size_t>(i)];
            if (!RemovedByUpload(entry))
                continue;
            const std::string remote = RemotePath(ws_.settings.remoteFolder, entry.fileName);
            SessionResult<> outcome;
            if (entry.folder) {
                showProgress(i, "rmdir ");
                WriteLog(ws_, UploadLogLine(entry));
                outcome = Carry(entry, [&] { return session_.removeDirectory(remote); });
            } else {
                showProgress(i, "del ");
                WriteLog(ws_, UploadLogLine(entry));
                outcome = Carry(entry, [&] { return session_.deleteFile(remote); });
            }
            if (entry.status != FileStatus::Remove)
                continue; // an ignored entry's removal is tried each run and never reported
            const StepResult removed = outcome ? StepResult{} : goneAnyway(entry, remote, outcome.error());
            if (removed) {
                removeLeftoverTemporary(entry);
                SetEntryStatus(ws_, i, FileStatus::Removed);
            } else if (failStep(removed.error())) {
                return;
            }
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

    // A refused removal is done when the server holds no such entry there after all: its reply
    // was lost in an earlier run, or the entry never reached the server.
    StepResult goneAnyway(const FileEntry& entry, const std::string& remote, const SessionFailure& failure)
    {
        if (failure.error != SessionError::ServerReply)
            return StepFailed(failure);
        const SessionResult<RemoteKind> kind = session_.kindOf(remote);
        if (!kind)
            return LookFailed(failure, kind.error());
        if (*kind != (entry.folder ? RemoteKind::Folder : RemoteKind::File))
            return {};
        return StepFailed(failure); // a folder that still holds what the table does not remove stays
    }

    // A process killed during a put of this file left its temporary behind.
    void removeLeftoverTemporary(const FileEntry& entry)
    {
        if (entry.folder || !usesTemporary(entry))
            return;
        (void)session_.deleteFile(TemporaryName(RemotePath(ws_.settings.remoteFolder, entry.fileName), '/'));
    }

    bool usesTemporary(const FileEntry& entry) const
    {
        return ws_.settings.temporaryNames && !entryNames_.contains(TemporaryName(entry.fileName, '\\'));
    }

    StepResult makeFolder(std::int32_t i)
    {
        const FileEntry& entry = ws_.table.entries[static_cast<std::size_t>(i)];
        const std::string remote = RemotePath(ws_.settings.remoteFolder, entry.fileName);
        showProgress(i, "mkdir ");
        WriteLog(ws_, UploadLogLine(entry));
        SessionResult<> made = Carry(entry, [&] { return session_.createDirectory(remote); });
        if (IsRefusal(made)) {
            const SessionResult<RemoteKind> kind = session_.kindOf(remote);
            if (!kind)
                return LookFailed(made.error(), kind.error());
            if (*kind == RemoteKind::Folder)
                return {}; // there already: a site that existed before its project, or a lost reply
            if (*kind == RemoteKind::File) {
                if (const SessionResult<> deleted = session_.deleteFile(remote); !deleted)
                    return StepFailed(deleted.error());
                made = session_.createDirectory(remote);
            }
        }
        if (!made)
            return StepFailed(made.error());
        return {};
    }

    StepResult sendFile(std::int32_t i)
    {
        const FileEntry& entry = ws_.table.entries[static_cast<std::size_t>(i)];
        const std::string remote = RemotePath(ws_.settings.remoteFolder, entry.fileName);
        const std::string prefix = showProgress(i, "put ");
        WriteLog(ws_, UploadLogLine(entry));
        const std::string local = EntryPathOnDisk(AddPathSeparator(ws_.settings.localFolder) + entry.fileName,
                                                  entry, ws_.settings.toLowerCase, lowered_);
        const bool viaTemporary = usesTemporary(entry);
        const std::string target = viaTemporary ? TemporaryName(remote, '/') : remote;
        const auto put = [&] { return session_.putFile(local, target, progress(prefix)); };
        SessionResult<> sent = Carry(entry, put);
        if (IsRefusal(sent) && !viaTemporary) {
            const SessionResult<bool> cleared = clearedOtherKind(remote, RemoteKind::File);
            if (!cleared)
                return LookFailed(sent.error(), cleared.error());
            if (*cleared)
                sent = put();
        }
        StepResult outcome = sent ? verified(entry, target) : StepFailed(sent.error());
        if (outcome && viaTemporary)
            outcome = replaced(target, remote);
        if (!outcome && viaTemporary && IsSafeFileName(entry.fileName))
            (void)session_.deleteFile(target); // the live file stays as it was
        return outcome;
    }

    // Whether the server holds an entry of the other kind at remote; removed now if so.
    SessionResult<bool> clearedOtherKind(const std::string& remote, RemoteKind wanted)
    {
        const SessionResult<RemoteKind> kind = session_.kindOf(remote);
        if (!kind)
            return std::unexpected(kind.error());
        if (*kind == RemoteKind::Missing || *kind == wanted)
            return false;
        const SessionResult<> removed =
            *kind == RemoteKind::Folder ? session_.removeDirectory(remote) : session_.deleteFile(remote);
        if (!removed)
            return std::unexpected(removed.error());
        return true;
    }

    StepResult verified(const FileEntry& entry, const std::string& remote)
    {
        using Verification = ProjectSettings::Verification;
        const Verification verify = ws_.settings.verify;
        if (verify == Verification::Off)
            return {};
        if (verify == Verification::Checksum && session_.offersChecksum()) {
            const SessionResult<std::uint32_t> crc = session_.checksum(remote);
            if (!crc)
                return StepFailed(crc.error());
            if (*crc != static_cast<std::uint32_t>(entry.crc32))
                return std::unexpected(StepFailure{
                    entry.fileName + " arrived damaged: the server's CRC-32 differs from the local file's; "
                                     "it is sent again in the next run"});
            return {};
        }
        const SessionResult<std::int64_t> bytes = session_.size(remote);
        if (!bytes)
            return StepFailed(bytes.error());
        if (*bytes != entry.size)
            return std::unexpected(StepFailure{
                entry.fileName + " arrived incomplete: the server holds " + std::to_string(*bytes) +
                " of its " + std::to_string(entry.size) + " bytes; it is sent again in the next run"});
        return {};
    }

    // Puts the complete temporary in place of the live file.
    StepResult replaced(const std::string& temporary, const std::string& remote)
    {
        if (deleteBeforeRename_)
            (void)session_.deleteFile(remote); // a new file has none to delete
        SessionResult<> renamed = session_.rename(temporary, remote);
        if (IsRefusal(renamed)) {
            const SessionResult<RemoteKind> kind = session_.kindOf(remote);
            if (!kind)
                return LookFailed(renamed.error(), kind.error());
            if (*kind != RemoteKind::Missing) {
                const SessionResult<> removed = *kind == RemoteKind::Folder ? session_.removeDirectory(remote)
                                                                            : session_.deleteFile(remote);
                if (!removed)
                    return StepFailed(removed.error());
                renamed = session_.rename(temporary, remote);
                if (renamed && *kind == RemoteKind::File && !deleteBeforeRename_) {
                    deleteBeforeRename_ = true;
                    WriteLog(ws_, "note: the server does not rename over an existing file; from now on "
                                  "each old file is deleted just before its new one takes its place");
                }
            }
        }
        if (!renamed)
            return StepFailed(renamed.error());
        return {};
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
    RemoteSession& session_;
    LoweredNameFinder lowered_; // walks the local folder only when a lower-cased name is not found
    std::unordered_set<std::string>
        entryNames_;                  // with temporary names: a temporary never takes a site file's name
    bool deleteBeforeRename_ = false; // the server refused to rename over a file once
    int previousPercent_ = 0;
    int currentPercent_ = 0;
};

} // namespace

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
    return !settings.localFolder.empty() && !settings.server.empty() && !settings.password.empty() &&
           !settings.user.empty();
}

void RunUploadCommand(Workspace& ws, RemoteSession& session)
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
    Upload(ws, session);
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
    const std::unique_ptr<RemoteSession> session = MakeSession(ws, trustedKey);
    RunUploadCommand(ws, *session);
}

} // namespace qvn
