/*
 * Starts SFTP servers for tests, either asyncssh through a Python script or the system's sshd, and
 * gives clients what they need to connect. Both paths make a host key first, then start the
 * process, and write known_hosts only when the port is settled, since its line contains the port.
 * The sshd path also creates a system account, which account_ remembers so that stop() can remove
 * it. Because the destructor calls stop(), an early return or an exception during the start cleans
 * up as well.
 */
#include "support/ssh_servers.h"

#include "support/child_process.h"
#include "support/ftp_servers.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qvn::test {
namespace {

// Text without a newline comes back whole, since find then gives npos and substr takes everything.
std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// "256 SHA256:abc... comment (ED25519)" -> "SHA256:abc..."
std::string Fingerprint(const std::string& publicKeyFile, const std::string& errorPath)
{
    const RunResult listed = Run({"ssh-keygen", "-l", "-E", "sha256", "-f", publicKeyFile}, "", errorPath);
    std::istringstream fields(listed.output);
    std::string bits;
    std::string fingerprint;
    // The fingerprint is the second field, so the key length before it is read and dropped.
    fields >> bits >> fingerprint;
    return listed.exitCode == 0 ? fingerprint : "";
}

// useradd, chpasswd and userdel lock the account files; test programs running side by side take
// turns.
RunResult RunAccountTool(const std::vector<std::string>& arguments, const std::string& input,
                         const std::string& errorPath)
{
    RunResult result;
    // Any failure is retried, not just a busy lock, so a lasting error costs 20 pauses of 100 ms,
    // about two seconds, before the last result is returned.
    for (int attempt = 0; attempt < 20; ++attempt) {
        result = Run(arguments, input, errorPath);
        if (result.exitCode == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return result;
}

// A test account's name holds the PID of the test program, so names never clash between programs.
std::string NewAccountName()
{
    static std::atomic<int> serial{0};
    // For PID 4711 the first two names are "qvn-sftp-4711-1" and "qvn-sftp-4711-2".
    // RemoveOrphanedAccounts reads the PID back out of this form, so both have to change together.
    return "qvn-sftp-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

// Accounts left behind by test programs that died before their servers stopped.
void RemoveOrphanedAccounts(const std::string& errorPath)
{
    const std::string prefix = "qvn-sftp-";
    // Names are collected first and deleted after endpwent, because userdel rewrites the account
    // database that getpwent is walking through.
    std::vector<std::string> orphans;
    setpwent();
    while (const passwd* entry = getpwent()) {
        const std::string name = entry->pw_name;
        if (!name.starts_with(prefix))
            continue;
        // atoi stops at the next dash, so "qvn-sftp-4711-2" gives 4711. A name without a number
        // there gives 0 and is left alone.
        const pid_t creator = std::atoi(name.c_str() + prefix.size());
        // Signal 0 only asks whether the process exists. ESRCH alone means that it is gone; any
        // other error leaves the account in place, so a running test program keeps its own. The
        // test for a positive PID matters because kill treats 0 and negative numbers as process
        // groups.
        if (creator > 0 && kill(creator, 0) != 0 && errno == ESRCH)
            orphans.push_back(name);
    }
    endpwent();
    for (const auto& name : orphans)
        RunAccountTool({"userdel", "--force", name}, "", errorPath);
}

} // namespace

SshKeyPair MakeSshKeyPair(const TempDir& dir, const std::string& name, const std::string& type,
                          const std::string& passphrase)
{
    SshKeyPair pair;
    pair.privateKeyFile = dir.file(name);
    pair.publicKeyFile = pair.privateKeyFile + ".pub";
    const std::string errors = dir.file(name + ".log");
    // "-N" hands over the passphrase, even an empty one, so that ssh-keygen does not stop to ask
    // for it. The name given with "-C" becomes the third field of the public key line.
    if (Run({"ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", name, "-f", pair.privateKeyFile}, "",
            errors)
            .exitCode != 0)
        throw std::runtime_error("ssh-keygen failed: " + ReadFile(errors));
    pair.publicKey = FirstLine(ReadFile(pair.publicKeyFile));
    return pair;
}

bool SshServer::makeHostKey(std::string& whyNot)
{
    if (access("/usr/bin/ssh-keygen", X_OK) != 0) {
        whyNot = "ssh-keygen is not installed (apt-get install openssh-client)";
        return false;
    }
    const SshKeyPair hostKey = MakeSshKeyPair(state_, "host_ed25519");
    const std::string type = hostKey.publicKey.substr(0, hostKey.publicKey.find(' '));
    const std::string rest = hostKey.publicKey.substr(type.size() + 1);
    // Keeps type and key and drops the comment: "ssh-ed25519 AAAA... host_ed25519" becomes
    // "ssh-ed25519 AAAA...", the form knownHostsLine() puts behind the address.
    hostPublicKey_ = type + " " + rest.substr(0, rest.find(' '));
    fingerprint_ = Fingerprint(hostKey.publicKeyFile, state_.file("stderr.log"));
    return !fingerprint_.empty();
}

std::unique_ptr<SshServer> SshServer::StartAsyncssh(const std::string& root, const SshLogin& login)
{
    std::unique_ptr<SshServer> server(new SshServer);
    std::string whyNot;
    if (!server->makeHostKey(whyNot))
        throw std::runtime_error("no host key for asyncssh: " + whyNot);
    server->login_ = login;
    server->logFile_ = server->state_.file("commands.log");
    const Child child = Spawn({PythonProgram(), QVN_SOURCE_DIR "/tests/support/asyncssh_sftp_server.py"},
                              server->state_.file("stderr.log"));
    server->pid_ = child.pid;
    // The script takes its settings as one line of JSON on standard input. It loads the host key
    // from the path given here, so makeHostKey must have run before.
    WriteAll(child.input, JsonObject()
                              .add("root", root)
                              .add("user", login.user)
                              .add("password", login.password)
                              .add("authorizedKey", login.authorizedKey)
                              .add("hostKeyFile", server->state_.file("host_ed25519"))
                              .add("commandLog", server->logFile_)
                              .line());
    close(child.input);
    // The server picks the port and announces it on its output, so no retry loop is needed here; 0
    // means that no port came.
    server->port_ = ReadAnnouncedPort(child.output);
    close(child.output);
    if (server->port_ == 0)
        throw std::runtime_error("asyncssh did not start: " + ReadFile(server->state_.file("stderr.log")));
    server->knownHostsFile_ = server->state_.writeFile("known_hosts", server->knownHostsLine() + "\n");
    return server;
}

std::unique_ptr<SshServer> SshServer::StartOpenSsh(const std::string& root, const std::string& authorizedKey,
                                                   std::string& whyNot)
{
    // Both checks stand before anything is changed on the system, so a machine that cannot run
    // sshd gets neither an account nor a new owner for root.
    if (access("/usr/sbin/sshd", X_OK) != 0) {
        whyNot = "sshd is not installed (apt-get install openssh-server)";
        return nullptr;
    }
    if (geteuid() != 0) {
        whyNot = "sshd's password logins need a system account, which only root can make for the test; "
                 "run the tests as root to include it";
        return nullptr;
    }
    std::unique_ptr<SshServer> server(new SshServer);
    if (!server->makeHostKey(whyNot))
        return nullptr;
    const std::string errors = server->state_.file("stderr.log");

    RemoveOrphanedAccounts(errors);
    const std::string account = NewAccountName();
    if (RunAccountTool({"useradd", "--no-create-home", "--home-dir", root, "--shell", "/usr/sbin/nologin",
                        "--user-group", account},
                       "", errors)
            .exitCode != 0) {
        whyNot = "useradd failed: " + ReadFile(errors);
        return nullptr;
    }
    // Recorded as soon as useradd has succeeded: from here on each failed return destroys the
    // server object, and its stop() removes the account.
    server->account_ = account;
    server->login_ = {account, RandomPassword(), authorizedKey};
    // chpasswd reads "name:password" lines from standard input, which keeps the password out of
    // the argument list.
    if (RunAccountTool({"chpasswd"}, account + ":" + server->login_.password + "\n", errors).exitCode != 0) {
        whyNot = "chpasswd failed: " + ReadFile(errors);
        return nullptr;
    }
    const passwd* user = getpwnam(account.c_str());
    // The account must own the tree, since internal-sftp reads and writes it with that account's
    // rights.
    GiveTreeTo(root, user->pw_uid, user->pw_gid);

    // sshd reads authorized_keys as the account, so its folder must let the account in.
    chmod(server->state_.path().c_str(), 0711);
    const std::string authorizedKeys = server->state_.writeFile("authorized_keys", authorizedKey + "\n");
    // The file is written by root but read as the account, so others need read permission.
    chmod(authorizedKeys.c_str(), 0644);
    // sshd insists on its privilege separation folder, which only its service would make.
    mkdir("/run/sshd", 0755);

    server->logFile_ = server->state_.file("sshd.log");
    // The port may be taken before sshd binds it, so each round picks another and rewrites the
    // configuration. Account, keys and tree stay the same throughout.
    for (int attempt = 0; attempt < 5; ++attempt) {
        server->port_ = UnusedLoopbackPort();
        // No PAM: the password is checked against the shadow entry chpasswd wrote, and no session
        // module of the system runs. StrictModes would refuse the key file below /tmp.
        const std::string config = server->state_.writeFile(
            "sshd_config", "Port " + std::to_string(server->port_) + "\nListenAddress 127.0.0.1\nHostKey " +
                               server->state_.file("host_ed25519") + "\nPidFile " +
                               server->state_.file("sshd.pid") + "\nAuthorizedKeysFile " + authorizedKeys +
                               "\nAllowUsers " + account +
                               "\nUsePAM no\nStrictModes no\nPasswordAuthentication yes\n"
                               "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
                               "PermitRootLogin no\nAllowTcpForwarding no\nX11Forwarding no\n"
                               "PrintMotd no\nLogLevel VERBOSE\n"
                               "Subsystem sftp internal-sftp -l INFO\nForceCommand internal-sftp -l INFO\n");
        // "-D" keeps sshd from detaching, so child.pid stays the server's PID. "-E" sends its log
        // to the file that log() reads.
        const Child child = Spawn({"/usr/sbin/sshd", "-D", "-f", config, "-E", server->logFile_}, errors);
        close(child.input);
        close(child.output);
        server->pid_ = child.pid;
        if (WaitUntilListening(child.pid, server->port_)) {
            server->knownHostsFile_ =
                server->state_.writeFile("known_hosts", server->knownHostsLine() + "\n");
            return server;
        }
        StopProcessGroup(child.pid);
        server->pid_ = -1;
    }
    // Errors met before sshd opens its log go to standard error, so both files are reported.
    whyNot = "sshd did not start: " + ReadFile(errors) + ReadFile(server->logFile_);
    return nullptr;
}

SshServer::~SshServer()
{
    stop();
}

std::string SshServer::address() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::string SshServer::knownHostsLine() const
{
    // known_hosts needs the brackets for a port other than 22; a bare address would not match.
    return "[127.0.0.1]:" + std::to_string(port_) + " " + hostPublicKey_;
}

// Reads the file anew on each call, so a test sees lines added since the last one. A file that
// cannot be opened gives an empty list.
std::vector<std::string> SshServer::log() const
{
    std::vector<std::string> lines;
    std::ifstream in(logFile_);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The server goes first, so that no new login can start while its account is being removed.
// Resetting pid_ and account_ makes a second call harmless, which the destructor relies on after
// an explicit stop().
void SshServer::stop()
{
    if (pid_ > 0) {
        StopProcessGroup(pid_);
        pid_ = -1;
    }
    if (!account_.empty()) {
        RunAccountTool({"userdel", "--force", account_}, "", state_.file("stderr.log"));
        account_.clear();
    }
}

} // namespace qvn::test
