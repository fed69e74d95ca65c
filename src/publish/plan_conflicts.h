#pragma once

#include "project/workspace.h"
#include "publish/remote_session.h"
#include "publish/upload_plan.h"

#include <vector>

// What the plan dialog asks about the files that safe mode would leave alone, and the user's
// choice for each: overwrite the server's change, or keep the server's copy.
namespace qvn {

// The conflicts of the plan as the run would find them, before it runs: on the given session of
// the project's transport (not yet open), which logs in, lists the folders concerned once and
// closes. None without safe mode.
SessionResult<std::vector<ServerConflict>> FindPlanConflicts(Workspace& ws, const UploadPlan& plan,
                                                             RemoteSession& session);

// The run replaces or removes the file though it changed on the server.
void OverwriteServerChange(UploadPlan& plan, const ServerConflict& conflict);

// The server's copy stays, and the table takes it as the one published: a file to send is marked
// unchanged with what the server shows now as its stamp, so only a later local change sends it
// again; a file to remove, and each folder to remove that holds it, is marked removed, so that the
// next save drops it from the table and no run removes it. The plan loses their operations.
void KeepServerCopy(Workspace& ws, UploadPlan& plan, const ServerConflict& conflict);

} // namespace qvn
