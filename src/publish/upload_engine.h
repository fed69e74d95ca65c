#pragma once

#include "project/workspace.h"
#include "publish/remote_session.h"
#include "publish/upload_outcome.h"
#include "publish/upload_plan.h"
#include "publish/upload_steps.h"

#include <functional>
#include <memory>

namespace qvn {

// Makes one session of the project's transport, not yet open. Only a session that may ask the
// user (about a server key nothing vouches for) is used on the calling thread; the others
// refuse such a key without a word, since the first connection has settled the trust by then.
using SessionMaker = std::function<std::unique_ptr<RemoteSession>(bool mayAskUser)>;

inline constexpr int kMostConnections = 8;

// The sessions a run may use: the first logs in on the calling thread, where the user can be asked
// about the server's key; with more connections than one, `more` makes the others.
struct UploadSessions {
    RemoteSession& first;
    SessionMaker more;
    int connections = 1;
};

// Carries out the plan, logging what it keeps from the server ("skip " lines), "connect", each
// operation's line with what became of it, and "disconnect". Statuses change in the table as
// operations succeed; what the plan keeps keeps its status.
//
// One pipeline for any number of connections. With one, its operations run on the calling
// thread, one after the other. With more, each session runs on a thread of its own, further
// connections open only when the plan has work for them, and the first works meanwhile; the log,
// the statuses and the screen are touched only on the calling thread, which lets window messages
// through while it waits.
//
// The order rules are those of one session: every removal before every creation; a folder is
// removed only once everything in it is gone and created before anything goes into it. The log
// reads as one session's would: the lines come in the plan's order, each followed by what became
// of it. When the server refuses some of the further connections (too many users), the run goes
// on with those it got and says so in one line.
UploadOutcome CarryOutPlan(Workspace& ws, const UploadPlan& plan, const UploadSessions& sessions);

} // namespace qvn
