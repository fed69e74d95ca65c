#include "support/ftp_servers.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qvn::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The python that has pyftpdlib: QVN_PYTHON, else the system's, else the first on the path.
std::string PythonProgram()
{
    if (const char* chosen = std::getenv("QVN_PYTHON"); chosen && *chosen)
        return chosen;
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

struct Child {
    pid_t pid = -1;
    int input = -1;  // the child's standard input
    int output = -1; // the child's standard output
};

// Runs the program in a process group of its own, so that stopping it stops what it forked.
Child Spawn(const std::vector<std::string>& arguments, const std::string& errorPath)
{
    int inputPipe[2];
    int outputPipe[2];
    if (pipe(inputPipe) != 0 || pipe(outputPipe) != 0)
        throw std::runtime_error("cannot make pipes for a test server");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    for (const int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Child child;
    const int failed = posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(inputPipe[0]);
    close(outputPipe[1]);
    if (failed) {
        close(inputPipe[1]);
        close(outputPipe[0]);
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failed));
    }
    child.input = inputPipe[1];
    child.output = outputPipe[0];
    return child;
}

void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            throw std::runtime_error("cannot hand the settings to a test server");
        done += static_cast<std::size_t>(written);
    }
}

// The port from the "PORT <n>" line the python servers print once they listen; 0 when none came.
int ReadAnnouncedPort(int fd)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 200) <= 0)
            continue;
        char buffer[64];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    return line.rfind("PORT ", 0) == 0 ? std::atoi(line.c_str() + 5) : 0;
}

bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

bool Exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// vsftpd enters the folder as the login's user, so every folder above it must let that user pass.
void LetEveryonePassDown(const fs::path& folder)
{
    for (fs::path at = folder.parent_path(); !at.empty() && at != at.root_path(); at = at.parent_path()) {
        std::error_code ignored;
        fs::permissions(at, fs::perms::others_exec, fs::perm_options::add, ignored);
    }
}

void GiveTreeTo(const std::string& root, uid_t user, gid_t group)
{
    LetEveryonePassDown(root);
    lchown(root.c_str(), user, group);
    for (const auto& item : fs::recursive_directory_iterator(root))
        lchown(item.path().c_str(), user, group);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::unique_ptr<FtpServer> FtpServer::StartPyftpdlib(const std::string& root, const FtpLogin& login)
{
    std::unique_ptr<FtpServer> server(new FtpServer);
    server->commandLog_ = server->state_.file("commands.log");
    const Child child = Spawn({PythonProgram(), QVN_SOURCE_DIR "/tests/support/pyftpdlib_server.py"},
                              server->state_.file("stderr.log"));
    server->pid_ = child.pid;
    WriteAll(child.input, "{\"root\": " + JsonString(root) + ", \"user\": " + JsonString(login.user) +
                              ", \"password\": " + JsonString(login.password) +
                              ", \"commandLog\": " + JsonString(server->commandLog_) + "}\n");
    close(child.input);
    server->port_ = ReadAnnouncedPort(child.output);
    close(child.output);
    if (server->port_ == 0)
        throw std::runtime_error("pyftpdlib did not start: " + ReadFile(server->state_.file("stderr.log")));
    return server;
}

std::unique_ptr<FtpServer> FtpServer::StartScripted(const std::string& root, const FtpLogin& login,
                                                    const ScriptedFaults& faults)
{
    std::unique_ptr<FtpServer> server(new FtpServer);
    server->commandLog_ = server->state_.file("commands.log");
    std::string replies;
    for (const auto& [command, reply] : faults.replies)
        replies += (replies.empty() ? "" : ", ") + JsonString(command) + ": " + JsonString(reply);
    const Child child = Spawn({PythonProgram(), QVN_SOURCE_DIR "/tests/support/scripted_ftp_server.py"},
                              server->state_.file("stderr.log"));
    server->pid_ = child.pid;
    WriteAll(child.input, "{\"root\": " + JsonString(root) + ", \"user\": " + JsonString(login.user) +
                              ", \"password\": " + JsonString(login.password) +
                              ", \"commandLog\": " + JsonString(server->commandLog_) + ", \"silent\": " +
                              (faults.silent ? "true" : "false") + ", \"replies\": {" + replies +
                              "}, \"dropDuringStore\": " + JsonString(faults.dropDuringStore) + "}\n");
    close(child.input);
    server->port_ = ReadAnnouncedPort(child.output);
    close(child.output);
    if (server->port_ == 0)
        throw std::runtime_error("the scripted FTP server did not start: " +
                                 ReadFile(server->state_.file("stderr.log")));
    return server;
}

std::unique_ptr<FtpServer> FtpServer::StartVsftpd(const std::string& root, const FtpLogin& login,
                                                  std::string& whyNot)
{
    if (access("/usr/sbin/vsftpd", X_OK) != 0) {
        whyNot = "vsftpd is not installed (apt-get install vsftpd)";
        return nullptr;
    }
    if (geteuid() != 0) {
        whyNot = "vsftpd needs root rights (it changes user and root folder for every login); run the "
                 "tests as root to include it";
        return nullptr;
    }
    const passwd* guest = getpwnam("ftp");
    if (!guest)
        guest = getpwnam("nobody");
    if (!guest) {
        whyNot = "there is neither an \"ftp\" nor a \"nobody\" user for vsftpd's logins";
        return nullptr;
    }
    std::unique_ptr<FtpServer> server(new FtpServer);
    GiveTreeTo(root, guest->pw_uid, guest->pw_gid);

    // The login is checked by a PAM service of our own against a table only root reads. (pam_exec
    // cannot serve: vsftpd takes the exit of its helper process for the end of the session.)
    static std::atomic<int> serial{0};
    server->pamService_ = "qvn-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    const std::string loginTable = server->state_.file("logins");
    const Child writer = Spawn({PythonProgram(), QVN_SOURCE_DIR "/tests/support/vsftpd_login_db.py"},
                               server->state_.file("stderr.log"));
    WriteAll(writer.input, "{\"path\": " + JsonString(loginTable) + ", \"user\": " + JsonString(login.user) +
                               ", \"password\": " + JsonString(login.password) + "}\n");
    close(writer.input);
    close(writer.output);
    int writerStatus = -1;
    waitpid(writer.pid, &writerStatus, 0);
    if (!WIFEXITED(writerStatus) || WEXITSTATUS(writerStatus) != 0) {
        whyNot =
            "the login table for vsftpd could not be written: " + ReadFile(server->state_.file("stderr.log"));
        return nullptr;
    }
    std::ofstream("/etc/pam.d/" + server->pamService_)
        << "auth required pam_userdb.so db=" << loginTable << "\n"
        << "account required pam_permit.so\n"
        << "session required pam_permit.so\n";

    server->commandLog_ = server->state_.file("vsftpd.log");
    server->vsftpdLog_ = true;
    for (int attempt = 0; attempt < 5; ++attempt) {
        server->port_ = UnusedLoopbackPort();
        const std::string config = server->state_.writeFile(
            "vsftpd.conf", "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" +
                               std::to_string(server->port_) +
                               "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                               "local_umask=022\nguest_enable=YES\nguest_username=" +
                               guest->pw_name + "\nvirtual_use_local_privs=YES\nlocal_root=" + root +
                               "\nchroot_local_user=YES\nallow_writeable_chroot=YES\npam_service_name=" +
                               server->pamService_ +
                               "\nseccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
                               "connect_from_port_20=NO\npasv_enable=YES\nxferlog_enable=YES\n"
                               "log_ftp_protocol=YES\nvsftpd_log_file=" +
                               server->commandLog_ + "\nsyslog_enable=NO\nmax_per_ip=0\nmax_clients=0\n");
        const Child child = Spawn({"/usr/sbin/vsftpd", config}, server->state_.file("stderr.log"));
        close(child.input);
        close(child.output);
        server->pid_ = child.pid;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline && !Accepts(server->port_)) {
            if (Exited(child.pid)) {
                server->pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (server->pid_ != -1)
            return server;
    }
    whyNot = "vsftpd did not start: " + ReadFile(server->state_.file("stderr.log"));
    return nullptr;
}

FtpServer::~FtpServer()
{
    stop();
}

std::string FtpServer::address() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> FtpServer::commands() const
{
    std::vector<std::string> result;
    std::ifstream in(commandLog_);
    for (std::string line; std::getline(in, line);) {
        if (!vsftpdLog_) {
            result.push_back(line);
            continue;
        }
        // [pid 12] [qvn] FTP command: Client "127.0.0.1", "STOR a.txt"
        const auto marker = line.find("FTP command: Client \"");
        if (marker == std::string::npos)
            continue;
        const auto start = line.find(", \"", marker);
        if (start != std::string::npos && line.size() > start + 4)
            result.push_back(line.substr(start + 3, line.size() - start - 4));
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

void FtpServer::stop()
{
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!Exited(pid_)) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
    }
    if (!pamService_.empty()) {
        std::error_code ignored;
        fs::remove("/etc/pam.d/" + pamService_, ignored);
        pamService_.clear();
    }
}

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
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string password;
    for (int i = 0; i < 16; ++i)
        password += alphabet[pick(random)];
    return password;
}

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
