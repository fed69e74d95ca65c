#include "support/child_process.h"
#include "support/ftp_servers.h"

#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace qvn::test {

// pure-ftpd conflicts with vsftpd as a package (both provide ftp-server), so scripts/build unpacks
// it into the build folder with dpkg -x, as it does proftpd.
static const std::string kPureFtpdRoot = QVN_BUILD_DIR "/peers/pure-ftpd";

std::unique_ptr<FtpServer> FtpServer::StartPureFtpd(const std::string& root, const FtpLogin& login,
                                                    const PureFtpdSetup& setup, std::string& whyNot)
{
    const std::string program = kPureFtpdRoot + "/usr/sbin/pure-ftpd";
    if (access(program.c_str(), X_OK) != 0) {
        whyNot = "pure-ftpd is not unpacked in " + kPureFtpdRoot + " (scripts/build does it)";
        return nullptr;
    }
    if (geteuid() != 0) {
        whyNot = "pure-ftpd needs root rights (it changes user and root folder for every login); run the "
                 "tests as root to include it";
        return nullptr;
    }
    const passwd* owner = getpwnam("nobody");
    const group* ownerGroup = getgrnam("nogroup");
    if (!owner || !ownerGroup) {
        whyNot = "there is no \"nobody\" user or \"nogroup\" group for pure-ftpd's logins";
        return nullptr;
    }
    std::unique_ptr<FtpServer> server(new FtpServer);
    GiveTreeTo(root, owner->pw_uid, ownerGroup->gr_gid);
    const std::string errors = server->state_.file("stderr.log");
    // The password reaches openssl on its standard input; only its SHA-512 crypt lands on disk.
    const RunResult hash = Run({"openssl", "passwd", "-6", "-stdin"}, login.password + "\n", errors);
    if (hash.exitCode != 0 || hash.output.size() < 2) {
        whyNot = "openssl passwd failed: " + ReadFile(errors);
        return nullptr;
    }
    // "/./" ends the folder the user is chrooted to.
    const std::string users = server->state_.writeFile(
        "pureftpd.passwd", login.user + ":" + hash.output.substr(0, hash.output.size() - 1) + ":" +
                               std::to_string(owner->pw_uid) + ":" + std::to_string(ownerGroup->gr_gid) +
                               "::" + root + "/./::::::::::::\n");
    const std::string database = server->state_.file("pureftpd.pdb");
    if (Run({kPureFtpdRoot + "/usr/bin/pure-pw", "mkdb", database, "-f", users}, "", errors).exitCode != 0) {
        whyNot = "pure-pw mkdb failed: " + ReadFile(errors);
        return nullptr;
    }
    std::filesystem::remove(users);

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
        if (setup.quotaMegabytes > 0)
            command.insert(command.end(), {"--quota", "100000:" + std::to_string(setup.quotaMegabytes)});
        if (setup.prohibitDotFiles)
            command.push_back("--prohibitdotfileswrite");
        if (setup.tls)
            command.insert(command.end(),
                           {"--tls", "1", "--certfile", setup.tls->certFile + "," + setup.tls->keyFile});
        const Child child = Spawn(command, errors);
        close(child.input);
        close(child.output);
        server->pid_ = child.pid;
        if (WaitUntilListening(child.pid, server->port_))
            return server;
        StopProcessGroup(child.pid);
        server->pid_ = -1;
    }
    whyNot = "pure-ftpd did not start: " + ReadFile(errors);
    return nullptr;
}

} // namespace qvn::test
