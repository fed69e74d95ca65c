/*
 * Runs the session's operations over SFTP with libcurl: changes go out as quote commands, looks
 * are folder listings or requests without a body, and transfers come from the base class. During
 * connect libcurl calls back into checkHostKey, which accepts or refuses the server's key and
 * leaves notes in members; connect reads them afterwards to explain a failure. Every request ends
 * in perform, which turns libcurl's result into a session failure. Names take two forms, a URL
 * path for listings, sizes and transfers, and a quoted path for commands, and the two must not be
 * mixed.
 */
#include "publish/curl_sftp_session.h"

#include "platform/ascii_text.h"
#include "platform/file_ops.h"
#include "publish/base64.h"
#include "publish/curl_listing.h"
#include "publish/ftp_error_text.h"
#include "publish/known_hosts.h"
#include "publish/server_url.h"
#include "publish/ssh_login_advice.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <openssl/evp.h>
#include <utility>
#include <vector>

namespace qvn {
namespace {

// The type name an SSH key blob begins with ("ssh-ed25519"); empty for a blob too short.
std::string KeyTypeOf(const std::string& blob)
{
    // The blob starts with a length of four bytes, highest first, and then the type name: 00 00 00
    // 0b is 11, the length of "ssh-ed25519".
    if (blob.size() < 4)
        return {};
    // The casts through unsigned char keep a byte of 0x80 or more from being widened as a negative
    // number.
    const auto length = (static_cast<std::size_t>(static_cast<unsigned char>(blob[0])) << 24) |
                        (static_cast<std::size_t>(static_cast<unsigned char>(blob[1])) << 16) |
                        (static_cast<std::size_t>(static_cast<unsigned char>(blob[2])) << 8) |
                        static_cast<unsigned char>(blob[3]);
    // The cap of 64 turns away a length read from bytes that are no key, and the size check keeps
    // the name within the blob.
    if (length == 0 || length > 64 || blob.size() < 4 + length)
        return {};
    return blob.substr(4, length);
}

// The key's bytes: libcurl gives a key found on the server raw, one from the known hosts in base64.
std::string KeyBlob(const curl_khkey& key)
{
    // A length of 0 marks the base64 form, which ends at its zero byte.
    if (key.len > 0)
        return std::string(key.key, key.len);
    return Base64Bytes(key.key ? key.key : "");
}

// "example.org" on port 22, "[example.org]:2222" on others, as OpenSSH writes them.
std::string KnownHostName(const std::string& baseUrl)
{
    const std::string authority = baseUrl.substr(7, baseUrl.size() - 8); // within "sftp://" and "/"
    // The last colon is the one before the port; an IPv6 address holds others within its brackets.
    const auto colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    const std::string port = authority.substr(colon + 1);
    // The brackets of an IPv6 address are taken off first, so that port 22 gives "::1" and port
    // 2222 gives "[::1]:2222" without doubling them.
    const std::string bare = host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    return port == "22" ? bare : "[" + bare + "]:" + port;
}

} // namespace

std::string HostKeyFingerprint(const std::string& keyBlob)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(keyBlob.data(), keyBlob.size(), digest, &size, EVP_sha256(), nullptr);
    // The 32 bytes of a SHA-256 digest make 44 base64 characters, the last a "=". OpenSSH shows
    // fingerprints without that padding, so it is cut to 43, and a key given in that form compares
    // equal.
    std::string text = Base64Text(std::string_view(reinterpret_cast<const char*>(digest), size));
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return "SHA256:" + text;
}

std::string SftpUrlPath(const std::string& remoteName)
{
    // The base URL already ends in a slash, so an absolute name loses its own: "/var/www" becomes
    // "var/www" below it.
    if (!remoteName.empty() && remoteName.front() == '/')
        return FtpUrlPath(remoteName.substr(1));
    // A relative name is meant from the login's home folder, which libcurl puts in place of "~" at
    // the start of an SFTP path.
    return "~/" + FtpUrlPath(remoteName);
}

// Quotes a name for libcurl's quote commands, which split their arguments at blanks and read a
// backslash within quotes as an escape. The name a "b" becomes "a \"b\"", and so stays one
// argument.
std::string SftpQuotedName(const std::string& remoteName)
{
    std::string quoted = "\"";
    for (const char c : remoteName) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

CurlSftpSession::CurlSftpSession(SftpSecurity security, FtpTimeouts timeouts)
    : CurlSession(Transport::Sftp, {"rmdir", "rm", "mkdir"}, timeouts), security_(std::move(security))
{
}

CurlSftpSession::~CurlSftpSession()
{
    // The handle holds pointers to errorText_ and to this object. The base class would end it only
    // after the members here are gone, so it must end now.
    close();
}

SessionResult<> CurlSftpSession::open()
{
    if (const SessionResult<> opened = openHandle("sftp"); !opened)
        return opened;
    CURL* handle = requests_.handle();
    // libcurl keeps the pointer, not a copy, so the buffer has to live as long as the handle.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(handle, CURLOPT_SSH_KNOWNHOSTS, security_.knownHostsFile.c_str());
    curl_easy_setopt(handle, CURLOPT_SSH_KEYFUNCTION, CheckHostKey);
    curl_easy_setopt(handle, CURLOPT_SSH_KEYDATA, this);
    if (security_.privateKeyFile.empty()) {
        // Without a key file both the agent and a password may serve; connect narrows this to the
        // agent when the password is empty.
        curl_easy_setopt(handle, CURLOPT_SSH_AUTH_TYPES,
                         static_cast<long>(CURLSSH_AUTH_AGENT | CURLSSH_AUTH_PASSWORD));
    } else {
        // The password opens the key; it never goes to the server as a login password.
        curl_easy_setopt(handle, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
        curl_easy_setopt(handle, CURLOPT_SSH_PRIVATE_KEYFILE, security_.privateKeyFile.c_str());
        curl_easy_setopt(handle, CURLOPT_SSH_PUBLIC_KEYFILE, ""); // derived from the private key
    }
    return {};
}

SessionResult<> CurlSftpSession::connect(const std::string& server, const std::string& user,
                                         const std::string& password)
{
    if (const SessionResult<> aimed = aimAt(server, user, password); !aimed)
        return aimed;
    // checkHostKey needs this name while the request below runs, both for its question and for the
    // line it writes to the known hosts.
    hostName_ = KnownHostName(baseUrl_);
    SshLoginAttempt attempt{user, security_.privateKeyFile, {}, !password.empty(), {}};
    if (!attempt.keyFile.empty())
        attempt.key = ReadSshKeyFile(attempt.keyFile);
    // What the key file alone shows to be hopeless is reported here, before any connection is
    // made.
    if (const std::string obstacle = KeyFileLoginObstacle(attempt); !obstacle.empty())
        return std::unexpected(SessionFailure(SessionError::LoginFailed, std::nullopt, obstacle));
    CURL* handle = requests_.handle();
    if (!security_.privateKeyFile.empty())
        curl_easy_setopt(handle, CURLOPT_KEYPASSWD, password.c_str());
    else if (password.empty()) // the agent alone: an empty password is no login to try
        curl_easy_setopt(handle, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_AGENT));
    else
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    // A request for the home folder without a body: it makes libcurl connect, check the host key
    // and log in, with no listing to receive.
    const std::string url = baseUrl_ + "~/";
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    // Both notes are cleared because an earlier attempt may have set them, and the choice of
    // advice below depends on them.
    refusedKey_ = {};
    hostKeyShown_ = false;
    // libcurl's notes on the login say why a key did not serve; only while logging in, as they
    // hold nothing secret there.
    libraryNotes_.clear();
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, NoteLibraryText);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    SessionResult<> connected = perform();
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    // Taken after the request, when the notes are complete; RefusedLoginAdvice gets them with the
    // rest of the attempt.
    attempt.libraryNotes = std::move(libraryNotes_);
    if (connected) {
        channel_ = "SSH, host key known";
        return connected;
    }
    // A reference into the result, so assigning to it changes what is returned. A refused host key
    // is looked at first, because then the login was never reached and libcurl's own error says
    // less.
    SessionFailure& failure = connected.error();
    if (!refusedKey_.key.empty()) {
        failure = SessionFailure(SessionError::UntrustedServer, std::nullopt,
                                 askedUser_ ? RefusedPeerAdvice(refusedKey_)
                                            : UntrustedPeerAdvice(refusedKey_, security_.projectPath));
    } else if (failure.error == SessionError::PasswordIncorrect) {
        // Empty advice leaves the plain PasswordIncorrect in place.
        if (std::string advice = RefusedLoginAdvice(attempt); !advice.empty())
            failure = SessionFailure(SessionError::LoginFailed, std::nullopt, std::move(advice));
    } else if (!hostKeyShown_ && failure.error != SessionError::CannotConnect &&
               failure.error != SessionError::NameNotResolved && failure.error != SessionError::Timeout) {
        // The server was not out of reach, yet the connection ended before any host key came to
        // checkHostKey. The known hosts file may explain that; without advice the failure stays as
        // it was.
        if (std::string advice = RsaOnlyKnownHostAdvice(security_.knownHostsFile, hostName_); !advice.empty())
            failure = SessionFailure(SessionError::UntrustedServer, std::nullopt, std::move(advice));
    }
    return connected;
}

int CurlSftpSession::NoteLibraryText(CURL*, curl_infotype type, char* data, std::size_t size, void* self)
{
    // libcurl also reports headers and data here; only its own remarks are kept. The text has no
    // closing zero byte, so its size must be passed on.
    if (type == CURLINFO_TEXT)
        static_cast<CurlSftpSession*>(self)->libraryNotes_.emplace_back(data, size);
    return 0;
}

int CurlSftpSession::CheckHostKey(CURL*, const curl_khkey* known, const curl_khkey* found, curl_khmatch match,
                                  void* self)
{
    // libcurl calls a plain function, which finds its session through the pointer set as
    // SSH_KEYDATA.
    return static_cast<CurlSftpSession*>(self)->checkHostKey(known, *found, match);
}

// Decides on the server's key in three steps: a key that matches the known hosts passes at once, a
// new key passes if it equals the one given beforehand, and otherwise the trust question decides.
// An accepted key is then written to the known hosts, and a refused one is kept for connect to
// report.
int CurlSftpSession::checkHostKey(const curl_khkey* known, const curl_khkey& found, curl_khmatch match)
{
    // Set before any decision, so that connect can tell a key that was refused from one that never
    // arrived.
    hostKeyShown_ = true;
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    const std::string blob = KeyBlob(found);
    UnknownPeer peer;
    peer.kind = UnknownPeer::Kind::HostKey;
    peer.key = HostKeyFingerprint(blob);
    peer.description = KeyTypeOf(blob) + " key of " + hostName_;
    peer.changed = match == CURLKHMATCH_MISMATCH;
    // The old key's fingerprint goes along, so that the question can show both.
    if (peer.changed && known)
        peer.previousKey = HostKeyFingerprint(KeyBlob(*known));
    // A changed key is what an impostor shows: only the user's answer to the warning takes it,
    // never a key given beforehand.
    const bool given = !peer.changed && peer.key == security_.trustedKey;
    // True only if the question is really put: there is a key, it was not given beforehand and a
    // question is set. connect picks its advice by this, since a user who has just said no needs
    // other words than one who was never asked.
    askedUser_ = !blob.empty() && !given && security_.trust;
    // An empty blob is never trusted. The question is not put for a key given beforehand, as the
    // left side already decides.
    const bool trusted = !blob.empty() && (given || (askedUser_ && security_.trust(peer)));
    if (!trusted) {
        refusedKey_ = peer;
        // Makes libcurl end the connection before any login data is sent.
        return CURLKHSTAT_REJECT;
    }
    if (peer.changed) {
        // A replacement that fails leaves the old line: the next run asks again.
        ReplaceKnownHostKey(security_.knownHostsFile, hostName_, KeyTypeOf(blob), Base64Text(blob));
        return CURLKHSTAT_FINE;
    }
    // Appended by hand: libcurl's own writing would rewrite the whole file with only the lines
    // libssh2 understands.
    if (std::FILE* file = std::fopen(security_.knownHostsFile.c_str(), "a")) {
        // One line in OpenSSH's form: the name, the key type and the key in base64, as in
        // "[example.org]:2222 ssh-ed25519" followed by the key. The name must be written as
        // KnownHostName gives it, or later runs would not find the entry.
        std::fprintf(file, "%s %s %s\n", hostName_.c_str(), KeyTypeOf(blob).c_str(),
                     Base64Text(blob).c_str());
        std::fclose(file);
    }
    return CURLKHSTAT_FINE;
}

SessionResult<> CurlSftpSession::command(const std::string& verb, const std::string& remoteName)
{
    if (const SessionResult<> ready = usable(remoteName); !ready)
        return ready;
    // Deleting "site/a b.txt" sends rm "site/a b.txt". The name goes as it is, not encoded as in a
    // URL.
    return quote(verb + " " + SftpQuotedName(remoteName));
}

SessionResult<> CurlSftpSession::quote(const std::string& line)
{
    // The empty name passes the character check, so this tests only for a handle and a server.
    // Callers check their names before they build the line.
    if (const SessionResult<> ready = usable(""); !ready)
        return ready;
    // libcurl keeps only a pointer to the list, so the list has to outlive the request.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> commands(
        curl_slist_append(nullptr, line.c_str()), curl_slist_free_all);
    CURL* handle = requests_.handle();
    const std::string url = baseUrl_ + "~/";
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_QUOTE, commands.get());
    const SessionResult<> done = perform();
    // The handle is reused: left set, the option would point to a freed list and the next request
    // would run the command again.
    curl_easy_setopt(handle, CURLOPT_QUOTE, nullptr);
    return done;
}

// Finds one name by listing its folder and searching the lines, so the cost grows with the folder.
// kindOf relies on it, and size falls back on it.
SessionResult<ListedName> CurlSftpSession::listed(const std::string& remoteName)
{
    if (const SessionResult<> ready = usable(remoteName); !ready)
        return std::unexpected(ready.error());
    const auto slash = remoteName.find_last_of('/');
    // "site/a.txt" gives the folder "site", "/a.txt" gives "/", and "a.txt" gives an empty folder,
    // which listingOf takes as the home folder.
    const std::string folder = slash == std::string::npos ? "" : remoteName.substr(0, slash == 0 ? 1 : slash);
    const auto lines = listingOf(folder);
    if (!lines) {
        // A refusal by the server counts as an answer, namely that nothing was found; a failure of
        // the connection still goes to the caller.
        if (lines.error().error == SessionError::ServerReply)
            return ListedName{}; // no such folder
        return std::unexpected(lines.error());
    }
    const std::string name = slash == std::string::npos ? remoteName : remoteName.substr(slash + 1);
    return FindInListing(*lines, name);
}

SessionResult<std::vector<std::string>> CurlSftpSession::listingOf(const std::string& remoteFolder)
{
    // The slash at the end tells libcurl to list a folder; without it the same path would be
    // fetched as a file.
    const std::string url = baseUrl_ + (remoteFolder.empty() ? "~/" : SftpUrlPath(remoteFolder) + "/");
    return FetchListing(requests_.handle(), url, [this] { return perform(); });
}

SessionResult<std::vector<RemoteItem>> CurlSftpSession::listFolder(const std::string& remoteFolder)
{
    if (const SessionResult<> ready = usable(remoteFolder); !ready)
        return std::unexpected(ready.error());
    const SessionResult<std::vector<std::string>> lines = listingOf(remoteFolder);
    if (!lines)
        return std::unexpected(lines.error());
    std::vector<RemoteItem> items;
    // Read once, so that all lines of a listing are judged against the same moment.
    const std::int64_t now = std::time(nullptr);
    // Lines the parser does not recognise as an item are left out and do not fail the listing.
    for (const std::string& line : *lines)
        if (std::optional<RemoteItem> item = ParseListingLine(line, now))
            items.push_back(std::move(*item));
    return items;
}

SessionResult<RemoteKind> CurlSftpSession::kindOf(const std::string& remoteName)
{
    const SessionResult<ListedName> found = listed(remoteName);
    if (!found)
        return std::unexpected(found.error());
    return found->kind;
}

SessionResult<> CurlSftpSession::rename(const std::string& from, const std::string& to)
{
    // Both names are checked here because quote sees only the finished line and does not look for
    // control characters in it.
    if (HasControlCharacter(from) || HasControlCharacter(to))
        return Failed(SessionError::InvalidName);
    return quote("rename " + SftpQuotedName(from) + " " + SftpQuotedName(to));
}

SessionResult<std::int64_t> CurlSftpSession::size(const std::string& remoteName)
{
    if (const SessionResult<> ready = usable(remoteName); !ready)
        return std::unexpected(ready.error());
    // A request without a body opens the one file and asks the server for its attributes: a few
    // round trips, however many names its folder holds.
    CURL* handle = requests_.handle();
    const std::string url = baseUrl_ + SftpUrlPath(remoteName);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    if (const SessionResult<> asked = perform(); !asked)
        return std::unexpected(asked.error());
    // Starts at -1, libcurl's own value for an unknown size, so that a missing answer is not taken
    // for a length.
    curl_off_t bytes = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &bytes) == CURLE_OK && bytes >= 0)
        return bytes;
    // libcurl gives no size for an empty file (or one whose attributes leave it out); the listing
    // of its folder tells.
    const SessionResult<ListedName> found = listed(remoteName);
    if (!found)
        return std::unexpected(found.error());
    // A folder, a missing name or an entry without a size gives the same kind of failure as a
    // server's refusal, with the line end that perform adds too.
    if (found->kind != RemoteKind::File || found->size < 0)
        return Failed(SessionError::ServerReply, "No such file\r\n");
    return found->size;
}

SessionResult<> CurlSftpSession::setMode(const std::string& remoteName, std::uint32_t mode)
{
    if (const SessionResult<> ready = usable(remoteName); !ready)
        return ready;
    char octal[8];
    // The mask keeps the permission bits and the three special bits and drops the file type:
    // 0100644 becomes "644". At most four digits remain, which fit the buffer with their closing
    // zero.
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode & 07777));
    return quote("chmod " + std::string(octal) + " " + SftpQuotedName(remoteName));
}

SessionResult<> CurlSftpSession::setModifiedTime(const std::string& remoteName, std::int64_t unixSeconds)
{
    if (const SessionResult<> ready = usable(remoteName); !ready)
        return ready;
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    // gmtime_r gives null for a time whose year does not fit its field; nothing is sent then.
    if (!gmtime_r(&seconds, &utc))
        return Failed(SessionError::Internal);
    // libcurl reads the time with its date parser, which knows "20261226 03:04:05 GMT".
    char stamp[40];
    // A time of 0 gives "19700101 00:00:00 GMT". UTC is used throughout, so the local time zone
    // has no effect.
    std::strftime(stamp, sizeof stamp, "%Y%m%d %H:%M:%S GMT", &utc);
    // The stamp contains blanks, so it is quoted like a name to remain one argument.
    return quote("mtime " + SftpQuotedName(stamp) + " " + SftpQuotedName(remoteName));
}

SessionResult<std::uint32_t> CurlSftpSession::checksum(const std::string&)
{
    // Fails at once, without a request to the server.
    return Failed(SessionError::Internal);
}

std::string CurlSftpSession::urlPath(const std::string& remoteName) const
{
    return SftpUrlPath(remoteName);
}

void CurlSftpSession::close()
{
    // A second call finds both handles already gone, so the destructor may follow an explicit
    // close.
    endConnection();
}

SessionResult<> CurlSftpSession::perform()
{
    // Emptied before each request, because text left from an earlier failure would otherwise be
    // reported as the server's answer to this one.
    errorText_[0] = '\0';
    const CURLcode result = requests_.run(whileWaiting_);
    if (result == CURLE_OK)
        return {};
    // Kept apart from the other refusals so that connect can replace it with advice on the login.
    if (result == CURLE_LOGIN_DENIED)
        return Failed(SessionError::PasswordIncorrect);
    // SFTP has no reply lines; libcurl's account of the server's status stands in for one.
    const bool serverSaidNo = result == CURLE_QUOTE_ERROR || result == CURLE_SSH ||
                              result == CURLE_REMOTE_FILE_NOT_FOUND || result == CURLE_REMOTE_ACCESS_DENIED ||
                              result == CURLE_UPLOAD_FAILED || result == CURLE_REMOTE_DISK_FULL;
    // The text is required: without it there is nothing to show as a reply, and the result is
    // treated as a failure of the connection or by its code alone.
    if (serverSaidNo && errorText_[0] != '\0')
        return Failed(SessionError::ServerReply, std::string(errorText_) + "\r\n");
    // The SSH layer failing without a word of the server's: the connection broke under it.
    if (result == CURLE_SSH)
        return Failed(SessionError::ConnectionDropped);
    return Failed(SessionErrorOf(result));
}

} // namespace qvn
