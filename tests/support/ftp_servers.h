#pragma once

#include "support/temp_dir.h"

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvn::test {

struct FtpLogin {
    std::string user = "qvn";
    std::string password;
};

// What the scripted server does wrong.
struct ScriptedFaults {
    bool silent = false;                        // accepts connections and never answers
    std::map<std::string, std::string> replies; // "DELE a.txt" -> "550 a.txt: Permission denied."
    std::string dropDuringStore;                // remote name whose STOR drops both connections
};

// An FTP server on 127.0.0.1 run as a child process of the test; the destructor stops it by its
// PID. Settings and the password reach it on standard input, never in its argument list.
class FtpServer {
  public:
    // pyftpdlib, one user with every right in root.
    static std::unique_ptr<FtpServer> StartPyftpdlib(const std::string& root, const FtpLogin& login);
    // vsftpd, one virtual user chrooted to root. vsftpd needs root rights: without them this gives
    // nothing and says why in whyNot.
    static std::unique_ptr<FtpServer> StartVsftpd(const std::string& root, const FtpLogin& login,
                                                  std::string& whyNot);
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
    FtpServer() = default;

    TempDir state_; // configuration, logs, the process's standard error
    pid_t pid_ = -1;
    int port_ = 0;
    std::string commandLog_;
    std::string pamService_; // vsftpd's login check, removed on stop
    bool vsftpdLog_ = false;
};

// A 127.0.0.1 port that nothing listened on at the moment of the call.
int UnusedLoopbackPort();
// 16 random letters and digits.
std::string RandomPassword();
// The files below root, relative name to content.
std::map<std::string, std::string> TreeContents(const std::string& root);

} // namespace qvn::test
