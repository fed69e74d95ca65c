/*
 * Starts FTP servers for tests, reads back the commands they received and stops them, with helpers
 * for ports, passwords and folder contents. The public Start functions here turn their arguments
 * into JSON settings and pass them to StartPython, which launches the script and waits for its
 * port. The server's command log and error log lie in state_; commands brings the different log
 * formats to one form. The destructor goes through stop, which may also be called earlier.
 */
#include "support/ftp_servers.h"

#include "support/child_process.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qvn::test {

namespace fs = std::filesystem;

std::unique_ptr<FtpServer> FtpServer::StartPython(const std::string& script, const JsonObject& settings,
                                                  const std::string& what)
{
    std::unique_ptr<FtpServer> server(new FtpServer);
    server->commandLog_ = server->state_.file("commands.log");
    const Child child = Spawn({PythonProgram(), QVN_SOURCE_DIR "/tests/support/" + script},
                              server->state_.file("stderr.log"));
    // Kept at once, so that the destructor ends the process if a later step throws.
    server->pid_ = child.pid;
    // Adds to a copy, because settings is const and add changes the object it is called on.
    WriteAll(child.input, JsonObject(settings).add("commandLog", server->commandLog_).line());
    close(child.input);
    server->port_ = ReadAnnouncedPort(child.output);
    close(child.output);
    if (server->port_ == 0)
        throw std::runtime_error(what + " did not start: " + ReadFile(server->state_.file("stderr.log")));
    return server;
}

namespace {

// Must return by value: add gives a reference to the temporary object, which is gone after the
// return statement.
JsonObject LoginSettings(const std::string& root, const FtpLogin& login)
{
    return JsonObject().add("root", root).add("user", login.user).add("password", login.password);
}

JsonObject TlsSettings(const CertificateFiles& certificate)
{
    return JsonObject().add("certFile", certificate.certFile).add("keyFile", certificate.keyFile);
}

} // namespace

std::unique_ptr<FtpServer> FtpServer::StartPyftpdlib(const std::string& root, const FtpLogin& login)
{
    return StartPython("pyftpdlib_server.py", LoginSettings(root, login), "pyftpdlib");
}

std::unique_ptr<FtpServer> FtpServer::StartPyftpdlibTls(const std::string& root, const FtpLogin& login,
                                                        const CertificateFiles& certificate)
{
    return StartPython("pyftpdlib_server.py", LoginSettings(root, login).add("tls", TlsSettings(certificate)),
                       "pyftpdlib with TLS");
}

std::unique_ptr<FtpServer> FtpServer::StartScripted(const std::string& root, const FtpLogin& login,
                                                    const ScriptedFaults& faults)
{
    // Built by hand because JsonObject takes maps of strings only, while these values are numbers.
    JsonObject shortStore;
    for (const auto& [command, kept] : faults.shortStore)
        shortStore.add(command, static_cast<long long>(kept));
    JsonObject settings = LoginSettings(root, login)
                              .add("silent", faults.silent)
                              .add("replies", faults.replies)
                              .add("dropDuringStore", faults.dropDuringStore)
                              .add("maxConnections", static_cast<long long>(faults.maxConnections))
                              .add("features", faults.features)
                              .add("refuseRenameOntoExisting", faults.refuseRenameOntoExisting)
                              .add("dropReplyOf", faults.dropReplyOf)
                              .add("shortStore", shortStore)
                              .add("refuseAuthTls", faults.refuseAuthTls)
                              .add("holdStoreOf", faults.holdStoreOf)
                              .add("holdUntil", faults.holdUntil);
    // The "tls" member is left out altogether when no certificate was given.
    if (faults.tls)
        settings.add("tls", TlsSettings(*faults.tls));
    return StartPython("scripted_ftp_server.py", settings, "the scripted FTP server");
}

FtpServer::~FtpServer()
{
    stop();
}

std::string FtpServer::address() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

// Reads the log afresh on each call, so the result covers what has been written so far. Passwords
// from proftpd and vsftpd come back alike as "PASS ****", which lets tests compare commands
// without regard to the server.
std::vector<std::string> FtpServer::commands() const
{
    std::vector<std::string> result;
    std::ifstream in(commandLog_);
    for (std::string line; std::getline(in, line);) {
        if (logFormat_ == LogFormat::Lines) {
            result.push_back(line);
        } else if (logFormat_ == LogFormat::Proftpd) {
            // proftpd hides the password itself, as "PASS (hidden)".
            result.push_back(line.starts_with("PASS ") ? "PASS ****" : line);
        } else {
            // [pid 12] [qvn] FTP command: Client "127.0.0.1", "STOR a.txt"
            const auto marker = line.find("FTP command: Client \"");
            if (marker == std::string::npos)
                continue;
            // Searching from the marker skips the client's address and finds the quote that opens
            // the command.
            const auto start = line.find(", \"", marker);
            if (start == std::string::npos || line.size() <= start + 4)
                continue;
            // Cuts off the three characters before the command and the closing quote after it. In
            // the example the text from start is 14 characters long, so 14 - 4 = 10 are kept: STOR
            // a.txt. The check above has already dropped an empty command.
            const std::string command = line.substr(start + 3, line.size() - start - 4);
            // vsftpd hides the password itself, as "PASS <password>".
            result.push_back(command.starts_with("PASS ") ? "PASS ****" : command);
        }
    }
    return result;
}

std::vector<std::string> FtpServer::ownFiles() const
{
    std::vector<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(state_.path()))
        if (item.is_regular_file())
            files.push_back(item.path().string());
    return files;
}

// Can be called repeatedly, since pid_ and pamService_ are reset once dealt with. The PAM file
// goes only after the server that may use it has ended.
void FtpServer::stop()
{
    if (pid_ > 0) {
        StopProcessGroup(pid_);
        pid_ = -1;
    }
    if (!pamService_.empty()) {
        // The error_code overload does not throw on a failed removal; an exception leaving the
        // destructor would end the test program.
        std::error_code ignored;
        fs::remove("/etc/pam.d/" + pamService_, ignored);
        pamService_.clear();
    }
}

// Binds to port 0 so that the system picks a free port, then asks which one it was. Closing the
// socket frees the port for the server to bind, but nothing reserves it, so it should be used
// soon.
int UnusedLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string RandomPassword()
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device random;
    // Both bounds are inclusive and sizeof counts the terminating null: 56 characters give a size
    // of 57 and a last index of 55. The alphabet leaves out look-alikes such as l, I, O, 0 and 1.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string password;
    for (int i = 0; i < 16; ++i)
        password += alphabet[pick(random)];
    return password;
}

// Maps relative paths to contents, so two trees can be compared with ==. The trailing slash keeps
// a folder apart from an empty file and makes empty folders count: a/b.txt holding "x" beside an
// empty folder c gives "a/", "a/b.txt" = "x" and "c/".
std::map<std::string, std::string> TreeContents(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(item.path(), root).string();
        if (item.is_directory())
            tree[name + "/"] = "";
        else
            tree[name] = ReadFile(item.path().string());
    }
    return tree;
}

} // namespace qvn::test
