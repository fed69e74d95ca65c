#pragma once

#include "publish/curl_session.h"
#include "publish/peer_trust.h"
#include "publish/remote_listing.h"

#include <curl/curl.h>
#include <memory>
#include <string>
#include <vector>

namespace qvn {

struct SftpSecurity {
    std::string knownHostsFile; // OpenSSH's known_hosts; a trusted new key is appended to it
    std::string privateKeyFile; // empty: the SSH agent, then the password
    TrustQuestion trust;        // asked about a host key the known hosts lack or hold another of
    std::string trustedKey;     // "SHA256:..." trusted without asking (--trust)
    std::string projectPath;    // named in the advice for trusting a key later
};

// The SFTP session over libcurl's SSH: one handle for the run, whose SSH connection every
// operation reuses. The host key is checked against the known hosts before any login.
class CurlSftpSession : public CurlSession {
  public:
    explicit CurlSftpSession(SftpSecurity security, FtpTimeouts timeouts = {});
    ~CurlSftpSession() override;
    CurlSftpSession(const CurlSftpSession&) = delete;
    CurlSftpSession& operator=(const CurlSftpSession&) = delete;

    SessionResult<> open() override;
    SessionResult<> connect(const std::string& server, const std::string& user,
                            const std::string& password) override;
    // By the listing of the name's folder, which SFTP through libcurl gives in the Unix form.
    SessionResult<RemoteKind> kindOf(const std::string& remoteName) override;
    SessionResult<> rename(const std::string& from, const std::string& to) override;
    // By the attributes of the one file, not a listing of its folder.
    SessionResult<std::int64_t> size(const std::string& remoteName) override;
    // Through libcurl a file's attributes are a request of three round trips, as many as its put.
    bool checksSizesByListing() const override { return true; }
    // SFTP servers offer no CRC-32 of their own; the run compares sizes instead.
    bool offersChecksum() const override { return false; }
    SessionResult<std::uint32_t> checksum(const std::string& remoteName) override;
    // setstat, with the permissions or with the times.
    SessionResult<> setMode(const std::string& remoteName, std::uint32_t mode) override;
    bool offersModifiedTime() const override { return true; }
    SessionResult<> setModifiedTime(const std::string& remoteName, std::int64_t unixSeconds) override;
    SessionResult<std::vector<RemoteItem>> listFolder(const std::string& remoteFolder) override;
    void close() override;

  private:
    static int CheckHostKey(CURL* handle, const curl_khkey* known, const curl_khkey* found,
                            curl_khmatch match, void* self);
    int checkHostKey(const curl_khkey* known, const curl_khkey& found, curl_khmatch match);
    static int NoteLibraryText(CURL* handle, curl_infotype type, char* data, std::size_t size, void* self);
    SessionResult<> command(const std::string& verb, const std::string& remoteName) override;
    std::string urlPath(const std::string& remoteName) const override;
    SessionResult<> quote(const std::string& line);
    // What the listing of the name's folder says of it; a folder that is not there holds nothing.
    SessionResult<ListedName> listed(const std::string& remoteName);
    // The lines of the folder's listing.
    SessionResult<std::vector<std::string>> listingOf(const std::string& remoteFolder);
    SessionResult<> perform() override;

    SftpSecurity security_;
    std::string hostName_; // as known_hosts names it: "host" or "[host]:port"
    char errorText_[CURL_ERROR_SIZE] = {};
    UnknownPeer refusedKey_;                // the host key refused last, for the advice
    bool askedUser_ = false;                // the user was asked about that key
    bool hostKeyShown_ = false;             // the server got as far as showing its host key
    std::vector<std::string> libraryNotes_; // libcurl's account of the login under way
};

// "SHA256:<base64 without padding>" of an SSH public key blob, as OpenSSH shows fingerprints.
std::string HostKeyFingerprint(const std::string& keyBlob);
// The remote name as the path of an sftp:// URL: relative ones below the login folder ("~/").
std::string SftpUrlPath(const std::string& remoteName);
// The name quoted for libcurl's SFTP commands.
std::string SftpQuotedName(const std::string& remoteName);

} // namespace qvn
