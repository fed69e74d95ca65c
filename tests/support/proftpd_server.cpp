/*
 * Runs an unpacked proftpd as a child process for one test user. PrepareRootPeer first checks that
 * it can run here, hands the served tree to the peer account and supplies the password hash.
 * Password and group files, the configuration and the logs then go into the server object's own
 * state_ folder, so they share its lifetime. The process starts last, on a freshly picked port,
 * and the object is returned once something listens there. A failure on the way gives nullptr,
 * with the reason in whyNot.
 */
#include "support/child_process.h"
#include "support/ftp_servers.h"
#include "support/root_peer.h"

#include <filesystem>
#include <unistd.h>

namespace qvn::test {

// Debian's proftpd cannot be installed beside vsftpd (both provide ftp-server), so scripts/build
// unpacks its packages into the build folder with dpkg -x; nothing of it runs outside the tests.
static const std::string kProftpdRoot = QVN_BUILD_DIR "/peers/proftpd";

std::unique_ptr<FtpServer> FtpServer::StartProftpd(const std::string& root, const FtpLogin& login,
                                                   const CertificateFiles* certificate, std::string& whyNot,
                                                   const std::string& extraConfig)
{
    const std::string program = kProftpdRoot + "/usr/sbin/proftpd";
    std::unique_ptr<FtpServer> server(new FtpServer);
    const std::string errors = server->state_.file("stderr.log");
    const std::optional<RootPeerLogin> peer =
        PrepareRootPeer("proftpd", program, kProftpdRoot, root, login.password, errors, whyNot);
    if (!peer)
        return nullptr;
    const std::string ids = std::to_string(peer->user) + ":" + std::to_string(peer->group);
    // The fields are name, hash, uid, gid, an empty comment, home and shell, for example
    // "qvn:$6$...:65534:65534::/tmp/site:/bin/false". The home matters: "DefaultRoot ~" below
    // locks the session into it. "RequireValidShell off" is what lets /bin/false log in.
    const std::string users = server->state_.writeFile("passwd", login.user + ":" + peer->passwordHash + ":" +
                                                                     ids + "::" + root + ":/bin/false\n");
    // proftpd refuses a password file that others may read.
    std::filesystem::permissions(users,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string groups =
        server->state_.writeFile("group", peer->groupName + ":x:" + std::to_string(peer->group) + ":\n");

    server->commandLog_ = server->state_.file("commands.log");
    server->logFormat_ = LogFormat::Proftpd;
    std::string tls;
    // Without a certificate this text stays empty and mod_tls is not loaded at all. "TLSRequired
    // off" keeps plain logins possible beside AUTH TLS.
    if (certificate)
        tls = "LoadModule mod_tls.c\nTLSEngine on\nTLSRequired off\nTLSProtocol TLSv1.2 TLSv1.3\n"
              "TLSRSACertificateFile " +
              certificate->certFile + "\nTLSRSACertificateKeyFile " + certificate->keyFile + "\nTLSLog " +
              server->state_.file("tls.log") + "\n";
    // Another process can take the port between the check and proftpd's own bind, so each round
    // picks a new port and writes the configuration again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        server->port_ = UnusedLoopbackPort();
        // ModulePath has to stand before the LoadModule lines, including the one in the tls text.
        // extraConfig comes last, after the modules whose commands it may limit.
        const std::string config = server->state_.writeFile(
            "proftpd.conf",
            "ServerType standalone\nServerName \"Quorvane test proftpd\"\nDefaultAddress 127.0.0.1\n"
            "Port " +
                std::to_string(server->port_) +
                "\nUseIPv6 off\nUseReverseDNS off\nWtmpLog off\nControlsEngine off\nDelayEngine off\n"
                "User " +
                peer->userName + "\nGroup " + peer->groupName +
                "\nUmask 022\nAllowOverwrite on\nDefaultRoot ~\nRequireValidShell off\n"
                "AuthOrder mod_auth_file.c\nAuthUserFile " +
                users + "\nAuthGroupFile " + groups + "\nPidFile " + server->state_.file("proftpd.pid") +
                "\nScoreboardFile " + server->state_.file("proftpd.scoreboard") + "\nSystemLog " +
                server->state_.file("system.log") + "\nTransferLog " + server->state_.file("xfer.log") +
                "\nLogFormat commands \"%r\"\nExtendedLog " + server->commandLog_ +
                " ALL commands\nModulePath " + kProftpdRoot +
                "/usr/lib/proftpd\nLoadModule mod_digest.c\nDigestEngine on\n" + tls + extraConfig);
        // "--nodaemon" keeps proftpd in the process that was spawned; if it detached, child.pid
        // would no longer name the server.
        const Child child = Spawn({program, "--nodaemon", "--config", config}, errors);
        close(child.input);
        close(child.output);
        server->pid_ = child.pid;
        if (WaitUntilListening(child.pid, server->port_))
            return server;
        StopProcessGroup(child.pid);
        server->pid_ = -1;
    }
    // The reason may be in either place: standard error or the SystemLog.
    whyNot = "proftpd did not start: " + ReadFile(errors) + ReadFile(server->state_.file("system.log"));
    return nullptr;
}

} // namespace qvn::test
