#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qvn {

// How the upload reaches the server. Plain FTP sends the password in clear.
enum class Transport {
    Ftp,          // plain FTP, port 21
    Ftps,         // FTP with AUTH TLS on the control connection, port 21
    FtpsImplicit, // FTP inside TLS from the first byte, port 990
    Sftp,         // SSH file transfer, port 22
};

// "ftp", "ftps", "ftps-implicit", "sftp": the spelling of the project file.
std::string TransportName(Transport transport);
std::optional<Transport> TransportNamed(const std::string& name);
// 21, 990 or 22: the port used when the server field names none.
int DefaultPort(Transport transport);

struct ProjectSettings {
    std::string projectPath;
    std::string logPath;
    std::string server; // "host", "host:port" or "[v6address]:port"
    std::string user;
    std::string password;     // in clear in memory only
    std::string localFolder;  // without a trailing separator
    std::string remoteFolder; // empty or ending in "/"
    bool toLowerCase = false;
    Transport transport = Transport::Ftp; // what a project file without the key means
    std::string tlsPin; // "sha256//<base64>": the one server key trusted without an authority
    std::string sshKey; // a private key file for SFTP; empty: the SSH agent or the password
    // Each put goes to a temporary name beside its target and is renamed over it when complete.
    // Off for files that do not say (the old behaviour); a new project turns it on.
    bool temporaryNames = false;
    enum class Verification { Off, Size, Checksum };
    Verification verify = Verification::Off; // what is compared with the server after each put
    std::int32_t maxRemovals = 0;            // unattended runs removing more stop first; 0: no cap
    bool followLinks = false;                // links in the local folder may lead out of it
    int connections = 1;                     // sessions of an upload at once, 1 to 8
};

} // namespace qvn
