#pragma once

#include "platform/screen.h"
#include "project/project_settings.h"
#include "publish/remote_session.h"
#include "publish/send_pacer.h"

#include <memory>
#include <string>

namespace qvn {

// The user behind a session that may ask: the screen a question about a server key goes to and
// that keeps painting while the session waits on the server, and the flag (Escape in the window,
// Cancel in a dialog) that gives the wait up.
struct SessionUser {
    Screen& screen;
    const bool& cancelled;
};

// The session of the settings' transport. A server key that nothing vouches for is put to the
// user through the screen's question (a screen without a window says no); a trusted certificate
// is pinned in the settings, a trusted host key added to the user's known hosts.
// trustedKey: a host key the user trusted beforehand ("SHA256:..."), or empty. A session that
// may not ask the user (one that runs on another thread than the screen's) refuses such a key.
// pacer: the run's cap on sending, shared by all its sessions, or none.
std::unique_ptr<RemoteSession> MakeSession(ProjectSettings& settings, SessionUser user,
                                           const std::string& trustedKey = {}, bool mayAskUser = true,
                                           std::shared_ptr<SendPacer> pacer = {});
// The cap the project's rate limit sets for one whole run; none without the setting.
std::shared_ptr<SendPacer> RunPacer(const ProjectSettings& settings);

// The user's known_hosts of OpenSSH.
std::string UserKnownHostsFile();

} // namespace qvn
