#include "publish/upload_command.h"

#include "platform/system_info.h"
#include "project/activity_log.h"
#include "publish/session_factory.h"

#include <chrono>
#include <memory>

namespace qvn {
namespace {

// What the command does around the session itself, the session being carryOut.
UploadOutcome RunAroundUpload(Workspace& ws, const std::function<UploadOutcome()>& carryOut)
{
    if (!UploadSettingsComplete(ws.settings))
        return {};
    // A caller that keeps the input disabled around the command (the unattended run) keeps it so.
    const bool inputWasEnabled = ws.screen.inputEnabled();
    ws.screen.setInputEnabled(false);
    ws.status.ShowStatus(ws.language.LanguageText(Message::Uploading));
    ws.projectClean = false;
    // The run's lines appear in the log as they are written.
    ws.events.viewWanted(ProjectView::Log);

    const auto start = std::chrono::system_clock::now();
    const auto started = std::chrono::steady_clock::now();
    WriteLog(ws, "upload start " + TimeStamp(start));
    UploadOutcome outcome = carryOut();
    const auto end = std::chrono::system_clock::now();
    WriteLog(ws, "upload ende  " + TimeStamp(end) + "  (" + ElapsedText(start, end) + ")");
    outcome.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    ws.status.ShowStatus(ws.language.LanguageText(Message::RunDone));
    ws.screen.setInputEnabled(inputWasEnabled);
    return outcome;
}

} // namespace

bool UploadSettingsComplete(const ProjectSettings& settings)
{
    // SFTP may log in without one: through the SSH agent, or with a key file without a passphrase.
    const bool passwordNeeded = settings.transport != Transport::Sftp;
    return !settings.localFolder.empty() && !settings.server.empty() &&
           (!settings.password.empty() || !passwordNeeded) && !settings.user.empty();
}

UploadOutcome RunUploadCommand(Workspace& ws, RemoteSession& session)
{
    return RunAroundUpload(ws, [&] {
        return CarryOutPlan(ws, PlanUpload(ws.table, ws.settings), {session, {}, 1});
    });
}

UploadOutcome RunUploadCommand(Workspace& ws, const UploadPlan& plan, const SessionMaker& makeSession)
{
    return RunAroundUpload(ws, [&] {
        const std::unique_ptr<RemoteSession> first = makeSession(true);
        return CarryOutPlan(ws, plan, {*first, makeSession, ws.settings.connections});
    });
}

UploadOutcome RunUploadCommand(Workspace& ws, const SessionMaker& makeSession)
{
    return RunUploadCommand(ws, PlanUpload(ws.table, ws.settings), makeSession);
}

UploadOutcome RunUploadCommand(Workspace& ws, const UploadPlan& plan, const std::string& trustedKey)
{
    // A certificate key trusted on the command line is the project's from now on, as one trusted
    // in the window.
    if (trustedKey.starts_with("sha256//"))
        ws.settings.tlsPin = trustedKey;
    // One cap for the whole run, however many connections share it.
    return RunUploadCommand(ws, plan, [&, pacer = RunPacer(ws.settings)](bool mayAsk) {
        return MakeSession(ws.settings, {ws.screen, ws.cancelRequested}, trustedKey, mayAsk, pacer);
    });
}

UploadOutcome RunUploadCommand(Workspace& ws, const std::string& trustedKey)
{
    return RunUploadCommand(ws, PlanUpload(ws.table, ws.settings), trustedKey);
}

} // namespace qvn
