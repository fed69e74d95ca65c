/*
 * Runs the Python cutting proxy as a child process and answers questions about its traffic from
 * the event log it writes. Start passes the cuts as one JSON line on the child's input and waits
 * for the announced port. Afterwards the log file in state_ is the only link back: each query
 * rereads it through events and picks fields out of the matching lines by pattern.
 */
#include "support/cutting_proxy.h"

#include "support/child_process.h"

#include <chrono>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace qvn::test {
namespace {

// The quotes are part of the pattern, so "bytes" does not match inside "upBytes". A missing key
// gives 0, just like a logged zero, and key goes into the expression unescaped.
long long NumberOf(const std::string& line, const std::string& key)
{
    std::smatch match;
    return std::regex_search(line, match, std::regex("\"" + key + "\": (-?[0-9]+)")) ? std::stoll(match[1])
                                                                                     : 0;
}

} // namespace

std::unique_ptr<CuttingProxy> CuttingProxy::Start(int targetPort, const ProxyCuts& cuts)
{
    std::unique_ptr<CuttingProxy> proxy(new CuttingProxy);
    JsonObject after;
    for (const auto& [name, bytes] : cuts.cutUploadAfter)
        after.add(name, bytes);
    JsonObject settings;
    settings.add("target", static_cast<long long>(targetPort))
        .add("log", proxy->state_.file("events.log"))
        .add("ftp", cuts.ftp)
        .add("cutEveryUploads", static_cast<long long>(cuts.cutEveryUploads))
        .add("cutAll", cuts.cutAll)
        .add("cutUploadAfter", after)
        .add("refuseConnections", cuts.refuseConnections)
        .add("delayMs", cuts.delayMs);
    if (cuts.cutAfterBytes > 0)
        settings.add("cutAfterBytes", cuts.cutAfterBytes);
    const Child child = Spawn({PythonProgram(), QVN_SOURCE_DIR "/tests/support/cutting_proxy.py"},
                              proxy->state_.file("stderr.log"));
    // Stored before anything below can throw, so that the destructor stops the child when the
    // start fails.
    proxy->pid_ = child.pid;
    WriteAll(child.input, settings.line());
    close(child.input);
    proxy->port_ = ReadAnnouncedPort(child.output);
    close(child.output);
    // The error log is read into the message while proxy, and with it state_, still exists.
    if (proxy->port_ == 0)
        throw std::runtime_error("the cutting proxy did not start: " +
                                 ReadFile(proxy->state_.file("stderr.log")));
    return proxy;
}

CuttingProxy::~CuttingProxy()
{
    if (pid_ > 0)
        StopProcessGroup(pid_);
}

// Builds the list anew from the whole log every 20 ms. After 10 s it returns what it has, even if
// that is fewer than atLeast, so callers must check the size. With atLeast 0 it returns after the
// first read.
std::vector<std::string> CuttingProxy::events(const std::string& kind, std::size_t atLeast) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        std::vector<std::string> found;
        std::ifstream log(state_.file("events.log"));
        for (std::string line; std::getline(log, line);)
            if (line.find("\"event\": \"" + kind + "\"") != std::string::npos)
                found.push_back(line);
        if (found.size() >= atLeast || std::chrono::steady_clock::now() > deadline)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<ProxiedUpload> CuttingProxy::uploads(std::size_t atLeast) const
{
    std::vector<ProxiedUpload> found;
    for (const std::string& line : events("upload", atLeast)) {
        std::smatch match;
        // The group steps over escaped characters, so a \" inside the command does not end it. The
        // escapes stay in the captured text.
        std::regex_search(line, match, std::regex("\"command\": \"((?:[^\"\\\\]|\\\\.)*)\""));
        found.push_back({match[1], NumberOf(line, "bytes"), line.find("\"cut\": true") != std::string::npos});
    }
    return found;
}

std::vector<long long> CuttingProxy::connectionBytes(std::size_t atLeast) const
{
    std::vector<long long> found;
    for (const std::string& line : events("connection", atLeast))
        found.push_back(NumberOf(line, "upBytes"));
    return found;
}

// Counts what is logged at this moment, without waiting for more.
int CuttingProxy::cuts() const
{
    return static_cast<int>(events("cut").size());
}

int CuttingProxy::refused() const
{
    return static_cast<int>(events("refused").size());
}

} // namespace qvn::test
