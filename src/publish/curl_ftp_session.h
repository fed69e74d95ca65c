#pragma once

#include "publish/curl_session.h"
#include "publish/peer_trust.h"
#include "publish/remote_listing.h"
#include "publish/tls_certificate.h"

#include <curl/curl.h>
#include <memory>
#include <string>
#include <vector>

namespace qvn {

// FTP over TLS: required, never merely tried, so the login goes only over a protected channel.
struct FtpSecurity {
    enum class Tls { None, Explicit, Implicit };
    Tls tls = Tls::None;
    std::string pinnedKey;     // "sha256//<base64>": this key is trusted, whoever signed it
    std::string authorityFile; // trusted authorities in PEM; empty: the system's
    TrustQuestion trust;       // asked about a certificate that does not verify
    std::string projectPath;   // named in the advice for trusting a certificate later
};

// The FTP session over libcurl: one easy handle in one multi handle for the whole run, so one
// control connection that every operation reuses. A failure reply of the server is an answer on a working
// connection, not a broken one.
class CurlFtpSession : public CurlSession {
  public:
    explicit CurlFtpSession(FtpTimeouts timeouts = {}, FtpSecurity security = {});
    ~CurlFtpSession() override;
    CurlFtpSession(const CurlFtpSession&) = delete;
    CurlFtpSession& operator=(const CurlFtpSession&) = delete;

    SessionResult<> open() override;
    SessionResult<> connect(const std::string& server, const std::string& user,
                            const std::string& password) override;
    // MLST where the server offers it; else SIZE, and for a name that has none a listing of its
    // folder.
    SessionResult<RemoteKind> kindOf(const std::string& remoteName) override;
    SessionResult<> rename(const std::string& from, const std::string& to) override;
    SessionResult<std::int64_t> size(const std::string& remoteName) override;
    // HASH with CRC32 selected where the server's FEAT reply offers it, else XCRC (and where a
    // server offers both and refuses HASH, XCRC from then on).
    bool offersChecksum() const override;
    SessionResult<std::uint32_t> checksum(const std::string& remoteName) override;
    // SITE CHMOD, which many servers refuse.
    SessionResult<> setMode(const std::string& remoteName, std::uint32_t mode) override;
    // MFMT where FEAT offers it, else MDTM with a time (vsftpd's form) where it offers MDTM.
    bool offersModifiedTime() const override { return hasMfmt_ || hasMdtm_; }
    SessionResult<> setModifiedTime(const std::string& remoteName, std::int64_t unixSeconds) override;
    // MLSD where the server offers MLST, else LIST -a (which shows names beginning with "." too),
    // and LIST where the server refuses the option.
    SessionResult<std::vector<RemoteItem>> listFolder(const std::string& remoteFolder) override;
    // MLST where the listing is MLSD, else STAT, which answers in the LIST form on the control
    // connection: sent in batches at once, a round trip for each batch.
    SessionResult<std::vector<std::optional<RemoteItem>>>
    listedFiles(const std::vector<std::string>& remoteNames) override;
    void close() override;
    // The key trusted last, also one the question trusted during this session.
    const std::string& pinnedKey() const { return security_.pinnedKey; }

  private:
    static std::size_t ReplyLine(char* data, std::size_t size, std::size_t count, void* self);
    static int CloseSocket(void* self, curl_socket_t socket);
    static int NoteOpenedSocket(void* self, curl_socket_t socket, curlsocktype purpose);
    void noteReplyLine(const std::string& line);
    // The failure with the server's last reply attached.
    std::unexpected<SessionFailure> fail(SessionError error) const;
    std::optional<std::string> lastReply() const;
    // Whether the server said 230 to a login during the last request.
    bool acceptedLogin() const;
    // Runs one command on the control connection and checks its reply.
    SessionResult<> command(const std::string& verb, const std::string& remoteName) override;
    std::string urlPath(const std::string& remoteName) const override;
    // A put whose data connection the server cut gives the server's reason, when the control
    // connection carried one (a quota's 552), as the server's reply.
    SessionResult<> send(const std::string& localName, const std::string& remoteName, std::int64_t offset,
                         const TransferProgress& progress) override;
    // The CRC-32 in the reply to the last of lines; byHash: they select and use HASH.
    SessionResult<std::uint32_t> checksumBy(const std::vector<std::string>& lines, bool byHash);
    // Runs one command line; its refusal (no 2xx reply) as the server's reply.
    SessionResult<> accepted(const std::string& line);
    // Runs commands on the control connection; the last one's complete reply, whatever it says.
    SessionResult<std::string> exchange(const std::vector<std::string>& lines);
    // The same, sent at once on plain FTP (a round trip for all of them), through libcurl over TLS.
    SessionResult<std::string> pipelined(const std::vector<std::string>& lines);
    // The lines of a listing of the folder by verb ("LIST", "MLSD").
    SessionResult<std::vector<std::string>> listingOf(const std::string& remoteFolder,
                                                      const std::string& verb = "LIST");
    void noteFeatures(const std::string& featReply);
    SessionResult<> perform() override;
    // How the handle checks the server; again after a certificate was trusted.
    void setTlsChecks();
    // The login, asking about a certificate that does not verify and trying once more if trusted.
    SessionResult<> login();

    FtpSecurity security_;
    TlsCertificateCatcher certificate_;
    std::vector<std::string> replyLines_; // the lines of the reply being read, or of the last one
    bool replyComplete_ = true;
    std::vector<std::string> replies_; // every complete reply of the request, in order
    bool quitting_ = false;            // set while the session ends
    // While a put runs on plain FTP: its data connection, and the control connection libcurl gave
    // up, held open to read what the server said on it about the failed data connection.
    bool watchingPut_ = false;
    curl_socket_t lastOpened_ = CURL_SOCKET_BAD;
    curl_socket_t heldControl_ = CURL_SOCKET_BAD;
    curl_socket_t controlSocket_ = CURL_SOCKET_BAD; // the connection's, while libcurl keeps it open
    // What the FEAT reply after the login offered.
    bool hasMlst_ = false;
    bool hasXcrc_ = false;
    bool hasHashCrc32_ = false;
    bool hasMfmt_ = false;
    bool hasMdtm_ = false;
    bool hashCrc32Chosen_ = false; // OPTS HASH CRC32 accepted
    bool binaryType_ = false;      // SIZE counts bytes only in TYPE I; a listing leaves TYPE A
    bool statRefused_ = false;     // the server does not know STAT with a name
};

} // namespace qvn
