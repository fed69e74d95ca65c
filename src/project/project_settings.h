#pragma once

#include <string>

namespace qvn {

struct ProjectSettings {
    std::string projectPath;
    std::string logPath;
    std::string server; // "host", "host:port" or "[v6address]:port"
    std::string user;
    std::string password; // in clear in memory only
    std::string localFolder;  // without a trailing separator
    std::string remoteFolder; // empty or ending in "/"
    bool toLowerCase = false;
};

} // namespace qvn
