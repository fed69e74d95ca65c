#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvn {

// Why a call of a session failed. The texts that users read (and their numbers) are made in
// one place only: SessionFailureText.
enum class SessionError {
    OutOfHandles,
    Timeout,
    ServerReply, // the server's reply says what went wrong
    Internal,
    InvalidName,
    NameNotResolved,
    Cancelled,
    ItemNotFound,
    CannotConnect,
    ConnectionDropped,
    NoTls,             // no protected channel: nothing secret was sent
    UntrustedServer,   // a server key not trusted: nothing secret was sent
    PasswordIncorrect, // a login refused without a reply to show (SSH)
    LoginFailed,       // a login that could not be made for the reason the advice names (SSH keys)
};

struct SessionFailure {
    SessionFailure(SessionError kind = SessionError::Internal, std::optional<std::string> lastReply = {},
                   std::string whatToDo = {})
        : error(kind), reply(std::move(lastReply)), advice(std::move(whatToDo))
    {
    }

    SessionError error;
    std::optional<std::string> reply; // the server's last reply, each line ending in CR LF
    std::string advice;               // what the user can do about it, when there is more to say
};

// Success, or the failure with the server's reply where it answered.
template <typename Value = void> using SessionResult = std::expected<Value, SessionFailure>;

inline std::unexpected<SessionFailure> Failed(SessionError error, std::optional<std::string> reply = {})
{
    return std::unexpected(SessionFailure(error, std::move(reply)));
}

// What a remote name stands for on the server right now.
enum class RemoteKind { Missing, File, Folder };

// One name in a folder on the server, as the folder's listing shows it.
struct RemoteItem {
    std::string name; // within its folder
    RemoteKind kind = RemoteKind::File;
    std::int64_t size = -1;     // a file's bytes; -1 where the listing gives none
    std::int64_t modified = -1; // seconds since 1970-01-01 UTC; -1 where the listing gives none
};

// Called while a file is sent, with the bytes sent so far and the file's size; returning false
// stops the transfer.
using TransferProgress = std::function<bool(std::int64_t bytesSent, std::int64_t bytesTotal)>;

// The connection of one upload run to the server. Remote names are used as given: relative ones
// relative to the login folder, absolute ones absolute. A transport (FTP, FTP over TLS, SFTP)
// implements it; the upload run knows no other.
class RemoteSession {
  public:
    virtual ~RemoteSession() = default;

    virtual SessionResult<> open() = 0;
    // server: "host", "host:port" or "[v6address]:port"; the transport's port when none is given.
    virtual SessionResult<> connect(const std::string& server, const std::string& user,
                                    const std::string& password) = 0;
    virtual SessionResult<> removeDirectory(const std::string& remoteName) = 0;
    virtual SessionResult<> deleteFile(const std::string& remoteName) = 0;
    virtual SessionResult<> createDirectory(const std::string& remoteName) = 0;
    // Creates or replaces the remote file with the bytes of the local one.
    virtual SessionResult<> putFile(const std::string& localName, const std::string& remoteName,
                                    const TransferProgress& progress) = 0;

    // The run asks these after an operation failed, or to check what it sent: what the server holds
    // decides, not the reply, which may be lost or say something the server did not do.

    // Whether the name is a file, a folder or nothing. A failure only when the transport could not
    // find out (a broken connection); "not there" is RemoteKind::Missing.
    virtual SessionResult<RemoteKind> kindOf(const std::string& remoteName) = 0;
    // Renames a file within the server. Whether an existing `to` is replaced is the server's
    // choice; a refusal comes back as the server's reply.
    virtual SessionResult<> rename(const std::string& from, const std::string& to) = 0;
    // The size in bytes of a file on the server.
    virtual SessionResult<std::int64_t> size(const std::string& remoteName) = 0;
    // Whether a run checks the sizes of files sent straight to their names from one listing of
    // their folder once the folder's files are sent, rather than asking each file's size: where a
    // size costs about what a put costs.
    virtual bool checksSizesByListing() const { return false; }
    // Whether checksum() can be asked at all: the server offers a CRC-32 of its own.
    virtual bool offersChecksum() const = 0;
    // The standard CRC-32 of a file on the server, as the server computes it.
    virtual SessionResult<std::uint32_t> checksum(const std::string& remoteName) = 0;
    // The names in a folder ("" for the login folder), without "." and "..". A folder that is not
    // there is a failure with the server's reply.
    virtual SessionResult<std::vector<RemoteItem>> listFolder(const std::string& remoteFolder) = 0;
    // What the listing of each file's folder would show of it, asked of each name alone and, where
    // the transport can, of all of them in one round trip: one item per name, nothing for a name
    // whose answer does not tell (not there, a folder, an answer in another form), which the
    // caller then looks up in a listing. A transport without such a look tells nothing of any.
    virtual SessionResult<std::vector<std::optional<RemoteItem>>>
    listedFiles(const std::vector<std::string>& remoteNames);

    // What a run may ask of the server beyond the changes above. A transport that cannot do one
    // of them keeps its default here, which says so.

    // Sends the rest of the local file, from byte `offset` on, to the end of the remote file,
    // which holds the file's first `offset` bytes already (a put that was cut off). The progress
    // counts the whole file.
    virtual bool offersResume() const { return false; }
    virtual SessionResult<> resumeFile(const std::string& localName, const std::string& remoteName,
                                       std::int64_t offset, const TransferProgress& progress);
    // Gives the remote file or folder these permission bits (0 to 07777). A server that does not
    // let it answers with its reason (ServerReply).
    virtual SessionResult<> setMode(const std::string& remoteName, std::uint32_t mode);
    // Whether setModifiedTime can be asked at all, and the last-write time, in seconds since
    // 1970 UTC, given to a remote file.
    virtual bool offersModifiedTime() const { return false; }
    virtual SessionResult<> setModifiedTime(const std::string& remoteName, std::int64_t unixSeconds);
    // Copies the remote file to localName, in binary, as puts go. The bytes arrive in a temporary
    // beside it that takes the name only once the file is complete; a link at localName is
    // replaced, never written through, and after a failure localName is as it was. The progress
    // counts the bytes received.
    virtual SessionResult<> getFile(const std::string& remoteName, const std::string& localName,
                                    const TransferProgress& progress);

    // Ends the connection and the session; safe to call when neither was made.
    virtual void close() = 0;
    // After a connect: how the channel is protected ("TLS 1.2, certificate verified"); empty when
    // there is nothing to say.
    virtual std::string channelDescription() const { return {}; }
};

inline SessionResult<> RemoteSession::resumeFile(const std::string&, const std::string&, std::int64_t,
                                                 const TransferProgress&)
{
    return Failed(SessionError::Internal);
}

inline SessionResult<> RemoteSession::getFile(const std::string&, const std::string&, const TransferProgress&)
{
    return Failed(SessionError::ServerReply, "502 Files cannot be fetched over this connection.\r\n");
}

inline SessionResult<std::vector<std::optional<RemoteItem>>>
RemoteSession::listedFiles(const std::vector<std::string>& remoteNames)
{
    return std::vector<std::optional<RemoteItem>>(remoteNames.size());
}

inline SessionResult<> RemoteSession::setMode(const std::string&, std::uint32_t)
{
    return Failed(SessionError::ServerReply, "502 Modes cannot be set over this connection.\r\n");
}

inline SessionResult<> RemoteSession::setModifiedTime(const std::string&, std::int64_t)
{
    return Failed(SessionError::ServerReply, "502 Times cannot be set over this connection.\r\n");
}

} // namespace qvn
