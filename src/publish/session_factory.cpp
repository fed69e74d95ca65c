#include "publish/session_factory.h"

#include "publish/curl_ftp_session.h"
#include "publish/curl_sftp_session.h"

#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace qvn {
namespace {

// While the session that may ask the user waits on the server, the window keeps answering and
// Escape gives the wait up. Only on the thread that made the session: a parallel upload hands
// that session to a thread of its own, where the window is not to be touched.
WaitHook KeepWindowAlive(SessionUser user)
{
    return [user, owner = std::this_thread::get_id()] {
        if (std::this_thread::get_id() != owner)
            return true;
        user.screen.processMessages();
        return !user.cancelled;
    };
}

} // namespace

std::string UserKnownHostsFile()
{
    const char* home = std::getenv("HOME");
    const std::string folder = std::string(home && *home ? home : ".") + "/.ssh";
    mkdir(folder.c_str(), 0700); // OpenSSH's own folder; nothing happens when it is there
    return folder + "/known_hosts";
}

std::shared_ptr<SendPacer> RunPacer(const ProjectSettings& settings)
{
    if (settings.rateKiB <= 0)
        return nullptr;
    return std::make_shared<SendPacer>(static_cast<std::int64_t>(settings.rateKiB) * 1024);
}

std::unique_ptr<RemoteSession> MakeSession(ProjectSettings& settings, SessionUser user,
                                           const std::string& trustedKey, bool mayAskUser,
                                           std::shared_ptr<SendPacer> pacer)
{
    // A session that may not ask, or a screen nobody looks at, has no question at all: what it
    // refuses, nobody refused.
    const TrustQuestion ask =
        !mayAskUser || !user.screen.asksAPerson() ? TrustQuestion() : [user](const UnknownPeer& peer) {
            const std::string text = TrustQuestionText(peer);
            return peer.changed ? user.screen.askWarning("Quorvane", text)
                                : user.screen.askYesNo("Quorvane", text);
        };
    if (settings.transport == Transport::Sftp) {
        SftpSecurity security;
        security.knownHostsFile = UserKnownHostsFile();
        security.privateKeyFile = settings.sshKey;
        security.trust = ask;
        if (trustedKey.starts_with("SHA256:"))
            security.trustedKey = trustedKey;
        security.projectPath = settings.projectPath;
        auto session = std::make_unique<CurlSftpSession>(std::move(security));
        session->paceSending(std::move(pacer));
        if (mayAskUser)
            session->whileWaiting(KeepWindowAlive(user));
        return session;
    }
    FtpSecurity security;
    switch (settings.transport) {
    case Transport::Ftps:
        security.tls = FtpSecurity::Tls::Explicit;
        break;
    case Transport::FtpsImplicit:
        security.tls = FtpSecurity::Tls::Implicit;
        break;
    case Transport::Ftp:
    case Transport::Sftp:
        break;
    }
    security.pinnedKey = settings.tlsPin;
    security.projectPath = settings.projectPath;
    if (ask)
        security.trust = [&settings, ask](const UnknownPeer& peer) {
            if (!ask(peer))
                return false;
            settings.tlsPin = peer.key;
            return true;
        };
    auto session = std::make_unique<CurlFtpSession>(FtpTimeouts{}, std::move(security));
    session->paceSending(std::move(pacer));
    if (mayAskUser)
        session->whileWaiting(KeepWindowAlive(user));
    return session;
}

} // namespace qvn
