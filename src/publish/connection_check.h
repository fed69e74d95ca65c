#pragma once

#include "lang/language_catalogue.h"
#include "project/project_settings.h"
#include "publish/remote_session.h"
#include "publish/session_factory.h"

#include <string>

namespace qvn {

// What one trial login with the project's settings found.
struct ConnectionCheck {
    SessionResult<> login;    // the failure of the session's open or connect
    std::string channel;      // how the channel is protected, after a login
    std::string remoteFolder; // the server's folder as looked up, "" for the login folder
    SessionResult<RemoteKind> folderKind = RemoteKind::Folder; // the login folder is there by definition
};

// Logs in with the settings through the session the upload uses, so a certificate or host key is
// put to the user the same way (and a trusted certificate pinned in the settings), looks whether
// the server's folder is there, and logs out. Writes no log line: nothing is done to the site.
ConnectionCheck CheckConnection(ProjectSettings& settings, SessionUser user);

// The same checks on a session of the caller's making.
ConnectionCheck CheckConnectionWith(RemoteSession& session, const ProjectSettings& settings);

// The account for the message box: what was found, or the failure and what to do about it.
std::string ConnectionCheckText(const LanguageCatalogue& language, const ProjectSettings& settings,
                                const ConnectionCheck& check);

} // namespace qvn
