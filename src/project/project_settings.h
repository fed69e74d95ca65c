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

// The mode an uploaded file or folder is given on the server.
struct ModeRule {
    enum class From {
        Server, // whatever the server's umask gives: nothing is set
        Fixed,  // `bits`
        Local,  // the local file's or folder's own permission bits
    };
    From from = From::Server;
    std::uint32_t bits = 0; // 0 to 07777, for Fixed

    bool operator==(const ModeRule&) const = default;
};

// "644" or "0755" (octal, at most 07777), "local", or empty for Server: the spelling of the
// project file. Anything else is no rule (nullopt).
std::optional<ModeRule> ModeRuleNamed(const std::string& text);
std::string ModeRuleName(const ModeRule& rule);

// The order of an upload's operations.
enum class UploadOrder {
    RemovalsFirst, // every removal, then folders and files in table order (what a file without the key means)
    LiveSite,      // new folders and files, then changed files, then removals, folders last and deepest first
};
std::string UploadOrderName(UploadOrder order); // "removals-first", "live"
std::optional<UploadOrder> UploadOrderNamed(const std::string& name);

inline constexpr int kMostRetries = 10;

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
    std::string unreadMaxRemovals{};         // a maxremove value that is no number, written back as it was
    bool followLinks = false;                // links in the local folder may lead out of it
    int connections = 1;                     // sessions of an upload at once, 1 to 8
    // Reconnects in a row without progress after a connection that broke or that the server
    // ended, 0 to kMostRetries; 0 ends the run there, as before the setting existed.
    int retries = 0;
    UploadOrder order = UploadOrder::RemovalsFirst;
    ModeRule fileMode{};      // given to each file after its put
    ModeRule folderMode{};    // given to each folder after it was made
    bool keepTimes = false;   // each sent file gets its local last-write time on the server too
    std::int32_t rateKiB = 0; // KiB per second for the whole run, on all connections together; 0: no cap
    // Every line of the log in UTF-8. Off for files that do not say (the old format: each line in
    // Windows-1252 where it fits, else in UTF-8); a new project turns it on.
    bool logUtf8 = false;
    // The window shows the upload's plan only when the upload removes something; off: before
    // every upload (also for files that do not say).
    bool planOnlyForRemovals = false;
    // The environment variable that holds the password (for CI); the project file then holds none.
    std::string passwordVariable{};
    // A relative local folder or key file as the project file wrote it; the fields above hold them
    // joined to the project file's folder. Empty where the file held an absolute path.
    std::string localFolderAsWritten{};
    std::string sshKeyAsWritten{};
    // Watching the local folder: an Update and upload follow this long after the last change;
    // where the watch cannot cover the folder, one runs every pollSeconds instead.
    int quietMilliseconds = kDefaultQuietMilliseconds;
    int pollSeconds = kDefaultPollSeconds;
    int maxWatchedFolders = 0; // the most folders a watch may take of the user's limit; 0: no cap of our own
    // Before replacing or removing a file the upload looks at the server's listing, and leaves a
    // file that changed there since its last upload as it is. Off for files that do not say (the
    // old behaviour); a new project turns it on.
    bool safeMode = false;

    static constexpr int kDefaultQuietMilliseconds = 2000;
    static constexpr int kDefaultPollSeconds = 60;
    // Patterns in gitignore's format, blank-separated ("\ " for a blank in one): what is not part
    // of the site, beside the .qvnignore files; and server paths no run deletes or replaces.
    std::string excludePatterns = {};
    std::string protectPatterns = {};
    bool deleteExcluded = false; // entries that become excluded are removed from the server
};

} // namespace qvn
