#pragma once

#include "support/temp_dir.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvn::test {

struct SshLogin {
    std::string user = "qvn";
    std::string password;
    std::string authorizedKey; // an OpenSSH public key line that may log in too; empty: none
};

// A key pair made by ssh-keygen: ed25519 without passphrase unless asked otherwise.
struct SshKeyPair {
    std::string privateKeyFile;
    std::string publicKeyFile;
    std::string publicKey; // the public key line, "ssh-ed25519 AAAA... comment"
};
// type: as ssh-keygen -t takes it ("ed25519", "rsa", "ecdsa").
SshKeyPair MakeSshKeyPair(const TempDir& dir, const std::string& name, const std::string& type = "ed25519",
                          const std::string& passphrase = "");

// An SFTP server on 127.0.0.1 run as a child process of the test, with a host key of its own; the
// destructor stops it by its PID. The password reaches it on standard input, never in argv.
class SshServer {
  public:
    // OpenSSH's sshd with internal-sftp only. Password logins need a real account, so this makes
    // one ("qvn-sftp-<pid>-<n>", random password, no shell, home root) with useradd and chpasswd
    // and removes it on stop, as well as accounts whose test program died. That needs root rights:
    // without them this gives nothing and says why in whyNot. Paths are the system's: the
    // account's files are below "~/" (root).
    static std::unique_ptr<SshServer> StartOpenSsh(const std::string& root, const std::string& authorizedKey,
                                                   std::string& whyNot);
    // asyncssh, the login given, root seen as "/" by the client.
    static std::unique_ptr<SshServer> StartAsyncssh(const std::string& root, const SshLogin& login);

    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    int port() const { return port_; }
    std::string address() const; // "127.0.0.1:port"
    pid_t pid() const { return pid_; }
    const SshLogin& login() const { return login_; }
    // The host key's fingerprint as OpenSSH shows it: "SHA256:<base64 without padding>".
    const std::string& hostKeyFingerprint() const { return fingerprint_; }
    // "[127.0.0.1]:port ssh-ed25519 AAAA...", and a known_hosts file holding just that line.
    std::string knownHostsLine() const;
    const std::string& knownHostsFile() const { return knownHostsFile_; }
    // The server's log so far: asyncssh's login attempts and changes, or sshd's own log.
    std::vector<std::string> log() const;
    void stop();

  private:
    SshServer() = default;
    bool makeHostKey(std::string& whyNot);

    TempDir state_; // host key, configuration, logs
    pid_t pid_ = -1;
    int port_ = 0;
    SshLogin login_;
    std::string fingerprint_;
    std::string hostPublicKey_; // "ssh-ed25519 AAAA..."
    std::string knownHostsFile_;
    std::string logFile_;
    std::string account_; // the system account made for sshd, removed on stop
};

} // namespace qvn::test
