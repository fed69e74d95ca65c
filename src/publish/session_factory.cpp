#include "publish/session_factory.h"

#include "publish/curl_ftp_session.h"
#include "publish/curl_sftp_session.h"

#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace qvn {
namespace {

std::string TrustQuestionText(const UnknownPeer& peer)
{
    const bool certificate = peer.kind == UnknownPeer::Kind::Certificate;
    std::string text =
        certificate ? (peer.changed            ? "The server shows another certificate than the one trusted "
                                                 "for this project."
                       : !peer.problem.empty() ? peer.problem + "."
                                               : "No trusted authority vouches for the server's certificate.")
                    : "The server's host key is not among your known hosts.";
    if (peer.vouched)
        text += "\rTrusting it anyway accepts this certificate whatever is wrong with it.";
    text += "\r\r" + peer.description + "\rKey: " + peer.key + "\r\r";
    text += certificate ? "Trust this certificate for this project? Answer Yes only if it is your server's."
                        : "Trust this host key and add it to your known hosts? Answer Yes only if it is your "
                          "server's.";
    return text;
}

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
    const auto ask = [user, mayAskUser](const UnknownPeer& peer) {
        return mayAskUser && user.screen.askYesNo("Quorvane", TrustQuestionText(peer));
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
