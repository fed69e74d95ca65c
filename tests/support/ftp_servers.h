#pragma once

#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvn::test {

class JsonObject;

struct FtpLogin {
    std::string user = "qvn";
    std::string password;
};

// What the scripted server does wrong, and what it can do besides plain FTP. All off by default.
struct ScriptedFaults {
    bool silent = false;                        // accepts connections and never answers
    std::map<std::string, std::string> replies; // "DELE a.txt" -> "550 a.txt: Permission denied."
    std::string dropDuringStore;                // remote name whose STOR drops both connections
    int maxConnections = 0;                     // more at once get "421 Too many users"; 0: no limit
    std::vector<std::string> features;          // FEAT and its commands among MLST, SIZE, XCRC, HASH
    bool refuseRenameOntoExisting = false;      // RNTO onto an existing file answers 550
    // Command lines ("RMD css", "STOR x.html") carried out completely, after which the control
    // connection closes without the final reply.
    std::vector<std::string> dropReplyOf;
    std::map<std::string, int> shortStore; // "STOR x.html" -> bytes kept; 226 all the same
    const CertificateFiles* tls = nullptr; // AUTH TLS with this certificate, PROT P on the data
    bool refuseAuthTls = false;            // AUTH answers "500 AUTH not understood"
    // A remote name whose STOR holds its first reply until the file holdUntil exists, which it
    // then takes away: a run that stands still in the middle for as long as the
    // test looks at it.
    std::string holdStoreOf;
    std::string holdUntil;
};

// How pure-ftpd is set up, as shared hosts run it.
struct PureFtpdSetup {
    int quotaMegabytes = 0;                // what the user may store in all; 0: no quota
    bool prohibitDotFiles = false;         // -x: no name that begins with a dot may be written
    const CertificateFiles* tls = nullptr; // AUTH TLS offered with this certificate
};

// An FTP server on 127.0.0.1 run as a child process of the test; the destructor stops it by its
// PID. Settings and the password reach it on standard input, never in its argument list.
class FtpServer {
  public:
    // pyftpdlib, one user with every right in root.
    static std::unique_ptr<FtpServer> StartPyftpdlib(const std::string& root, const FtpLogin& login);
    // pyftpdlib that demands TLS on the control and on every data connection.
    static std::unique_ptr<FtpServer> StartPyftpdlibTls(const std::string& root, const FtpLogin& login,
                                                        const CertificateFiles& certificate);
    // vsftpd, one virtual user chrooted to root. vsftpd needs root rights: without them this gives
    // nothing and says why in whyNot.
    static std::unique_ptr<FtpServer> StartVsftpd(const std::string& root, const FtpLogin& login,
                                                  std::string& whyNot);
    // The same vsftpd demanding TLS for the login and every data connection, with session reuse.
    static std::unique_ptr<FtpServer> StartVsftpdTls(const std::string& root, const FtpLogin& login,
                                                     const CertificateFiles& certificate,
                                                     std::string& whyNot);
    // proftpd from the build folder (scripts/build unpacks Debian's), one user of its own password
    // file in root, XCRC and HASH from mod_digest, AUTH TLS offered when certificate is given.
    // Needs root rights, as vsftpd does. Over TLS 1.3 it loses uploads as vsftpd does (see
    // StartVsftpdTls), capped at 1.2 none. extraConfig: further lines of its configuration, as a host
    // adds them ("<Limit HASH>\nDenyAll\n</Limit>").
    static std::unique_ptr<FtpServer> StartProftpd(const std::string& root, const FtpLogin& login,
                                                   const CertificateFiles* certificate, std::string& whyNot,
                                                   const std::string& extraConfig = {});
    // pure-ftpd from the build folder (scripts/build unpacks Debian's), one virtual user of its own
    // password database chrooted to root. Needs root rights, as vsftpd does. A quota keeps its
    // count in root/.ftpquota.
    static std::unique_ptr<FtpServer> StartPureFtpd(const std::string& root, const FtpLogin& login,
                                                    const PureFtpdSetup& setup, std::string& whyNot);
    static std::unique_ptr<FtpServer> StartScripted(const std::string& root, const FtpLogin& login,
                                                    const ScriptedFaults& faults);

    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int port() const { return port_; }
    // The server field of a project: "127.0.0.1:port".
    std::string address() const;
    pid_t pid() const { return pid_; }
    // The command lines the server received so far, oldest first, the password masked.
    std::vector<std::string> commands() const;
    // Every file the server process and its helpers wrote besides the served tree.
    std::vector<std::string> ownFiles() const;
    void stop();

  private:
    enum class LogFormat { Lines, Vsftpd, Proftpd };
    FtpServer() = default;
    static std::unique_ptr<FtpServer> StartPython(const std::string& script, const JsonObject& settings,
                                                  const std::string& what);
    static std::unique_ptr<FtpServer> StartVsftpdWith(const std::string& root, const FtpLogin& login,
                                                      const std::string& extraConfig, std::string& whyNot);

    TempDir state_; // configuration, logs, the process's standard error
    pid_t pid_ = -1;
    int port_ = 0;
    std::string commandLog_;
    std::string pamService_; // vsftpd's login check, removed on stop
    LogFormat logFormat_ = LogFormat::Lines;
};

// A 127.0.0.1 port that nothing listened on at the moment of the call.
int UnusedLoopbackPort();
// 16 random letters and digits.
std::string RandomPassword();
// The files below root, relative name to content.
std::map<std::string, std::string> TreeContents(const std::string& root);

} // namespace qvn::test
