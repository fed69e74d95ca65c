#pragma once

#include "support/temp_dir.h"

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvn::test {

// Where the proxy hangs up. All off by default: then it only relays.
struct ProxyCuts {
    bool ftp = true;         // relays FTP with its passive data connections; false: plain TCP (SSH)
    int cutEveryUploads = 0; // FTP: each n-th STOR or APPE is not passed on, its connection reset
    bool cutAll = false;     // such a cut resets every connection at once
    std::map<std::string, long long>
        cutUploadAfter;          // FTP: the first upload of a name ending so, cut after n bytes
    long long cutAfterBytes = 0; // TCP: the first connection, cut after n bytes up
    std::vector<std::string> refuseConnections; // "3": the third connection gets a 421 from the proxy
    long long delayMs = 0;                      // added to every byte each way
};

// One STOR or APPE that went through the proxy: its command line and the bytes of it that reached
// the server.
struct ProxiedUpload {
    std::string command;
    long long bytes = 0;
    bool cut = false;
};

// A proxy on 127.0.0.1 in front of a server of the test, run as a child process and stopped by
// its PID in the destructor. It tells what went through it from its log.
class CuttingProxy {
  public:
    static std::unique_ptr<CuttingProxy> Start(int targetPort, const ProxyCuts& cuts);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The proxy logs a connection once both its ends are closed, which may come after the client
    // went on: these wait up to 10 s for at least `atLeast` of them.
    std::vector<ProxiedUpload> uploads(std::size_t atLeast) const;
    // The bytes each finished connection carried from the client to the server, in the order they ended.
    std::vector<long long> connectionBytes(std::size_t atLeast) const;
    int cuts() const;
    int refused() const;

  private:
    CuttingProxy() = default;
    std::vector<std::string> events(const std::string& kind, std::size_t atLeast = 0) const;

    TempDir state_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace qvn::test
