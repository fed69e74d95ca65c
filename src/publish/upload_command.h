#pragma once

#include "project/workspace.h"
#include "publish/remote_session.h"
#include "publish/upload_engine.h"
#include "publish/upload_outcome.h"
#include "publish/upload_plan.h"

#include <functional>
#include <string>

namespace qvn {

// The local folder, server, user and password are all given: an upload may start.
bool UploadSettingsComplete(const ProjectSettings& settings);

// meUpload: refuses silently (RunEnd::NotRun) while the server, user, password or local folder is
// empty; otherwise shows the log, writes the start and end lines around Upload and keeps the
// window's input disabled meanwhile. The plan is the one the caller showed; the others plan from
// the table as it stands.
//
// Over the real network, with the session of the project's transport. trustedKey: a server key
// the user trusts for this run ("sha256//..." or "SHA256:...").
UploadOutcome RunUploadCommand(Workspace& ws, const UploadPlan& plan, const std::string& trustedKey = {});
UploadOutcome RunUploadCommand(Workspace& ws, const std::string& trustedKey = {});
// On one session the caller holds (a session made for a test), planned from the table.
UploadOutcome RunUploadCommand(Workspace& ws, RemoteSession& session);
// On as many sessions as the project's connections setting asks for, each made by makeSession.
UploadOutcome RunUploadCommand(Workspace& ws, const UploadPlan& plan, const SessionMaker& makeSession);
UploadOutcome RunUploadCommand(Workspace& ws, const SessionMaker& makeSession);

} // namespace qvn
