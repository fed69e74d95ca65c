#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qvn {

// Failure codes of a session, numbered as the Windows Internet functions number them so that the
// network error texts and their " [wininet N]" suffix apply unchanged on every platform.
namespace ftp_error {
inline constexpr std::int32_t kOutOfHandles = 12001;
inline constexpr std::int32_t kTimeout = 12002;
inline constexpr std::int32_t kServerReply = 12003; // the server's last reply says what went wrong
inline constexpr std::int32_t kInternal = 12004;
inline constexpr std::int32_t kInvalidName = 12005;
inline constexpr std::int32_t kNameNotResolved = 12007;
inline constexpr std::int32_t kCancelled = 12017;
inline constexpr std::int32_t kItemNotFound = 12028;
inline constexpr std::int32_t kCannotConnect = 12029;
inline constexpr std::int32_t kConnectionDropped = 12030;
} // namespace ftp_error

// Called while a file is sent, with the bytes sent so far and the file's size; returning false
// stops the transfer.
using TransferProgress = std::function<bool(std::int64_t bytesSent, std::int64_t bytesTotal)>;

// The FTP session of one upload run: one control connection, passive mode, binary transfers.
// Remote names are used as given: relative ones relative to the login folder, absolute ones
// absolute. Every call returns success or failure; a failure leaves lastError() and, where the
// server answered, lastResponse().
class FtpSession {
  public:
    virtual ~FtpSession() = default;

    virtual bool open() = 0;
    // server: "host", "host:port" or "[v6address]:port"; port 21 when none is given.
    virtual bool connect(const std::string& server, const std::string& user, const std::string& password) = 0;
    virtual bool removeDirectory(const std::string& remoteName) = 0;
    virtual bool deleteFile(const std::string& remoteName) = 0;
    virtual bool createDirectory(const std::string& remoteName) = 0;
    // Creates or replaces the remote file with the bytes of the local one.
    virtual bool putFile(const std::string& localName, const std::string& remoteName,
                         const TransferProgress& progress) = 0;
    // Ends the connection and the session; safe to call when neither was made.
    virtual void close() = 0;

    // The code the last failed call left.
    virtual std::int32_t lastError() const = 0;
    // The server's last reply, every line of it ending in CR LF; nothing when there is none.
    virtual std::optional<std::string> lastResponse() const = 0;
};

} // namespace qvn
