#pragma once

#include "project/workspace.h"
#include "publish/remote_session.h"

#include <functional>
#include <memory>

namespace qvn {

// Makes one session of the project's transport, not yet open. Only a session that may ask the
// user (about a server key nothing vouches for) is used on the calling thread; the others
// refuse such a key without a word, since the first connection has settled the trust by then.
using SessionMaker = std::function<std::unique_ptr<RemoteSession>(bool mayAskUser)>;

inline constexpr int kMostConnections = 8;

// Upload on up to `connections` sessions at once, each carried on its own thread. The log, the
// statuses and the screen are only touched here, on the calling thread, which lets window
// messages through while it waits for the sessions.
//
// The order rules are those of one session: every removal before every creation; a folder is
// removed only once everything in it is gone and created before anything goes into it. Each
// operation's line is written as it starts, in the order one session would write them; an ERROR
// line stands right after the line of the operation it belongs to, which is written once more
// when other lines came in between. The first connection logs in on the calling thread and
// decides like one session's login; when the server refuses some of the others (too many users),
// the run goes on with those it got and says so in one line.
void UploadOnConnections(Workspace& ws, const SessionMaker& makeSession, int connections);

} // namespace qvn
