/*
 * Starts helper programs with pipes on their standard input and output, waits for their ports,
 * stops them, and builds the JSON settings line they read. Spawn hands back a pid and two
 * descriptors that the caller must close and reap. Run does all of that for a program that ends by
 * itself. For a server, the caller sends the settings with WriteAll, closes the input, takes the
 * port from ReadAnnouncedPort and finally calls StopProcessGroup. JsonObject keeps its members as
 * already encoded text and joins them as they are added.
 */
#include "support/child_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qvn::test {
namespace {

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

} // namespace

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
    // File actions run in the child in the order they were added, so the originals are closed only
    // after the dup2 calls. If the child kept inputPipe[1], it would never see the end of its own
    // input.
    for (const int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's pid; StopProcessGroup relies on that when
    // it signals -pid.
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Child child;
    // The error number is the return value, not errno, hence strerror(failed) below.
    const int failed = posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(inputPipe[0]);
    // As long as this process held the write end, reading the child's output would never reach end
    // of file.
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
    // A pipe may take only part of the text in one write, so the loop goes on from what was
    // accepted.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            throw std::runtime_error("cannot hand the settings to a test server");
        done += static_cast<std::size_t>(written);
    }
}

RunResult Run(const std::vector<std::string>& arguments, const std::string& input,
              const std::string& errorPath)
{
    const Child child = Spawn(arguments, errorPath);
    // Small inputs only: the pipe takes them whole before the program reads.
    WriteAll(child.input, input);
    close(child.input);
    RunResult result;
    char buffer[4096];
    // Reads to end of file before waitpid: a child with more output than the pipe holds would
    // block on writing and never exit.
    for (ssize_t got; (got = read(child.output, buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(got));
    close(child.output);
    int status = 0;
    waitpid(child.pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// Collects chunks until a newline, end of file or 20 s, polling in 200 ms slices so that a silent
// child cannot hold the deadline up. "PORT 2121\n" gives 2121, since atoi starts after the
// five-character prefix and stops at the newline. The descriptor stays open for the caller to
// close.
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

// Reaps the process when it has ended and drops its status. A later call then gets ECHILD, which
// also counts as exited, so asking again is fine.
bool Exited(pid_t pid)
{
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    return reaped == pid || (reaped < 0 && errno == ECHILD);
}

bool WaitUntilListening(pid_t pid, int port)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Accepts(port))
            return true;
        if (Exited(pid))
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Needs a pid above 0, because kill(0) would signal the caller's own group. The wait watches the
// group's leader, which Exited reaps.
void StopProcessGroup(pid_t pid)
{
    kill(-pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!Exited(pid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
}

std::string PythonProgram()
{
    if (const char* chosen = std::getenv("QVN_PYTHON"); chosen && *chosen)
        return chosen;
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Expects json to be encoded already and does not look for a repeated key. Adding a = 1 and then b
// = true gives {"a": 1, "b": true}.
JsonObject& JsonObject::member(const std::string& key, const std::string& json)
{
    members_ += (members_.empty() ? "" : ", ") + JsonString(key) + ": " + json;
    return *this;
}

JsonObject& JsonObject::add(const std::string& key, const std::string& text)
{
    return member(key, JsonString(text));
}

JsonObject& JsonObject::add(const std::string& key, bool flag)
{
    return member(key, flag ? "true" : "false");
}

// An int argument would be ambiguous between this overload and the bool one, so callers cast to
// long long.
JsonObject& JsonObject::add(const std::string& key, long long number)
{
    return member(key, std::to_string(number));
}

JsonObject& JsonObject::add(const std::string& key, const std::vector<std::string>& texts)
{
    std::string list;
    // Even an empty text encodes to two quotes, so list is empty only before the first element and
    // the commas come out right.
    for (const auto& text : texts)
        list += (list.empty() ? "" : ", ") + JsonString(text);
    return member(key, "[" + list + "]");
}

JsonObject& JsonObject::add(const std::string& key, const std::map<std::string, std::string>& texts)
{
    JsonObject object;
    for (const auto& [name, text] : texts)
        object.add(name, text);
    return add(key, object);
}

JsonObject& JsonObject::add(const std::string& key, const JsonObject& object)
{
    return member(key, object.text());
}

} // namespace qvn::test
