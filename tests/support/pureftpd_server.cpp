/*
 * Runs an unpacked pure-ftpd as a child process for one virtual user. After PrepareRootPeer has
 * approved the machine and hashed the password, a one-line password file is compiled into the
 * database that the server reads. The remaining settings go on the command line, where
 * PureFtpdSetup only adds options. As with proftpd, the server object is returned once its port
 * answers, and otherwise nullptr with whyNot filled.
 */
#include "support/child_process.h"
#include "support/ftp_servers.h"
#include "support/root_peer.h"

#include <filesystem>
#include <unistd.h>

namespace qvn::test {

// pure-ftpd conflicts with vsftpd as a package (both provide ftp-server), so scripts/build unpacks
// it into the build folder with dpkg -x, as it does proftpd.
static const std::string kPureFtpdRoot = QVN_BUILD_DIR "/peers/pure-ftpd";

std::unique_ptr<FtpServer> FtpServer::StartPureFtpd(const std::string& root, const FtpLogin& login,
                                                    const PureFtpdSetup& setup, std::string& whyNot)
{
    const std::string program = kPureFtpdRoot + "/usr/sbin/pure-ftpd";
    std::unique_ptr<FtpServer> server(new FtpServer);
    const std::string errors = server->state_.file("stderr.log");
    const std::optional<RootPeerLogin> peer =
        PrepareRootPeer("pure-ftpd", program, kPureFtpdRoot, root, login.password, errors, whyNot);
    if (!peer)
        return nullptr;
    // "/./" ends the folder the user is chrooted to.
    const std::string users = server->state_.writeFile(
        "pureftpd.passwd", login.user + ":" + peer->passwordHash + ":" + std::to_string(peer->user) + ":" +
                               std::to_string(peer->group) + "::" + root + "/./::::::::::::\n");
    const std::string database = server->state_.file("pureftpd.pdb");
    // The server looks logins up in the compiled database, not in the text file, so mkdb has to
    // succeed before the first start.
    if (Run({kPureFtpdRoot + "/usr/bin/pure-pw", "mkdb", database, "-f", users}, "", errors).exitCode != 0) {
        whyNot = "pure-pw mkdb failed: " + ReadFile(errors);
        return nullptr;
    }
    // The text file was only mkdb's input; the command below names the database alone.
    std::filesystem::remove(users);

    // A port that was free a moment ago may be taken by the time pure-ftpd binds it, hence up to
    // five rounds with a new port each. The database does not depend on the port and is reused.
    for (int attempt = 0; attempt < 5; ++attempt) {
        server->port_ = UnusedLoopbackPort();
        std::vector<std::string> command = {program,
                                            "--bind",
                                            "127.0.0.1," + std::to_string(server->port_),
                                            "--login",
                                            "puredb:" + database,
                                            "--noanonymous",
                                            "--chrooteveryone",
                                            "--dontresolve",
                                            "--minuid",
                                            "1",
                                            "--maxclientsperip",
                                            "50",
                                            "--pidfile",
                                            server->state_.file("pure-ftpd.pid")};
        // The option takes files:megabytes. With quotaMegabytes 5 it reads "100000:5", a file
        // count high enough that the size is what a small test runs into.
        if (setup.quotaMegabytes > 0)
            command.insert(command.end(), {"--quota", "100000:" + std::to_string(setup.quotaMegabytes)});
        if (setup.prohibitDotFiles)
            command.push_back("--prohibitdotfileswrite");
        // Level 1 accepts plain and TLS sessions alike. The certificate and its key are passed as
        // one argument, joined by a comma.
        if (setup.tls)
            command.insert(command.end(),
                           {"--tls", "1", "--certfile", setup.tls->certFile + "," + setup.tls->keyFile});
        // Without a daemonize option pure-ftpd stays in the foreground, so child.pid is the server
        // itself.
        const Child child = Spawn(command, errors);
        close(child.input);
        close(child.output);
        server->pid_ = child.pid;
        if (WaitUntilListening(child.pid, server->port_))
            return server;
        // The failed process has to be gone before the next round; pid_ returns to -1, its value
        // for no process.
        StopProcessGroup(child.pid);
        server->pid_ = -1;
    }
    whyNot = "pure-ftpd did not start: " + ReadFile(errors);
    return nullptr;
}

} // namespace qvn::test
