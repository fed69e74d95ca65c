#include "publish/curl_ftp_session.h"

#include "platform/ascii_text.h"
#include "platform/file_ops.h"
#include "publish/control_pipeline.h"
#include "publish/curl_listing.h"
#include "publish/ftp_error_text.h"
#include "publish/ftp_reply.h"
#include "publish/server_url.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace qvn {
namespace {

bool IsHexWord(const std::string& word)
{
    return !word.empty() && word.size() <= 8 &&
           std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "type=dir;size=0; name" in an MLST reply: the kind its type fact names.
RemoteKind KindOfFacts(const std::string& reply)
{
    const std::string upper = UpperCase(reply);
    const auto at = upper.find("TYPE=");
    if (at == std::string::npos)
        return RemoteKind::File;
    const std::string type = upper.substr(at + 5, upper.find_first_of("; ", at + 5) - (at + 5));
    return type == "DIR" || type == "CDIR" || type == "PDIR" ? RemoteKind::Folder : RemoteKind::File;
}

// Whether text ends with the last line of a reply: "552 ..." and its line end, not "552-...".
bool EndsWithFinalLine(const std::string& text)
{
    if (text.empty() || text.back() != '\n')
        return false;
    const std::string lines = text.substr(0, text.find_last_not_of("\r\n") + 1);
    const auto start = lines.rfind('\n');
    const std::string last = start == std::string::npos ? lines : lines.substr(start + 1);
    return ReplyCode(last) != 0 && last.size() >= 4 && last[3] == ' ';
}

// libcurl ends the control connection after a failed data connection without reading it; the
// server may have said why there. Reads what comes within a few seconds, up to a complete reply.
std::string PendingReply(curl_socket_t socket)
{
    constexpr auto kPatience = std::chrono::seconds(3);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string text;
    constexpr std::size_t kLongestReply = 4096;
    while (!EndsWithFinalLine(text) && text.size() <= kLongestReply) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{socket, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[1024];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return EndsWithFinalLine(text) ? text : std::string();
}

// HASH takes the rest of the line as the name; XCRC may split its argument at blanks (proftpd reads
// a name with blanks as a name, a start and an end), so such a name goes in quotes, as proftpd
// reads them, with a backslash before a quote or backslash inside.
std::string XcrcLine(const std::string& remoteName)
{
    if (remoteName.find_first_of(" \"") == std::string::npos)
        return "XCRC " + remoteName;
    std::string quoted = "\"";
    for (const char c : remoteName) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "XCRC " + quoted + "\"";
}

// The transport the security stands for; it decides the scheme and the port.
Transport TransportOf(const FtpSecurity& security)
{
    switch (security.tls) {
    case FtpSecurity::Tls::Explicit:
        return Transport::Ftps;
    case FtpSecurity::Tls::Implicit:
        return Transport::FtpsImplicit;
    case FtpSecurity::Tls::None:
        break;
    }
    return Transport::Ftp;
}

} // namespace

CurlFtpSession::CurlFtpSession(FtpTimeouts timeouts, FtpSecurity security)
    : CurlSession(TransportOf(security), {"RMD", "DELE", "MKD"}, timeouts), security_(std::move(security))
{
}

CurlFtpSession::~CurlFtpSession()
{
    close();
}

SessionResult<> CurlFtpSession::open()
{
    if (const SessionResult<> opened =
            openHandle(security_.tls == FtpSecurity::Tls::None ? "ftp" : "ftp,ftps");
        !opened)
        return opened;
    CURL* handle = requests_.handle();
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Mozilla/4.0");
    curl_easy_setopt(handle, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
    // libcurl keeps every passive data address it connects to as a name of its own; kept for the
    // usual minute, thousands of them pile up and each transfer searches them all. The control
    // connection is reused and resolves its server once anyway.
    curl_easy_setopt(handle, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(timeouts_.stall.count()));
    // The server's reply lines; no trace of the commands sent is made, so the PASS line goes nowhere.
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, ReplyLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, NoteOpenedSocket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, this);
    if (security_.tls != FtpSecurity::Tls::None) {
        // Required: a server that refuses AUTH TLS ends the session before USER.
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(handle, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        // vsftpd (and others) demand that each data connection resume the control connection's
        // TLS session. Under TLS 1.3 the session ticket comes after the handshake, and an upload's
        // data connection, which never reads, closes with the server's new ticket unread: the
        // server sees a reset (426) or the next connection finds no session to resume (522).
        // TLS 1.2 hands the session over inside the handshake.
        curl_easy_setopt(handle, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                             static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
        curl_easy_setopt(handle, CURLOPT_SSL_SESSIONID_CACHE, 1L);
        if (!security_.authorityFile.empty())
            curl_easy_setopt(handle, CURLOPT_CAINFO, security_.authorityFile.c_str());
        setTlsChecks();
    }
    quitting_ = false;
    return {};
}

void CurlFtpSession::setTlsChecks()
{
    CURL* handle = requests_.handle();
    const bool pinned = !security_.pinnedKey.empty();
    // A pinned key stands for the one certificate trusted, whoever signed it and for whatever name.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, pinned ? 0L : 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, pinned ? 0L : 2L);
    curl_easy_setopt(handle, CURLOPT_PINNEDPUBLICKEY, pinned ? security_.pinnedKey.c_str() : nullptr);
    certificate_.attach(handle, pinned);
}

SessionResult<> CurlFtpSession::login()
{
    certificate_.forget();
    SessionResult<> loggedIn = perform();
    if (loggedIn || loggedIn.error().error != SessionError::UntrustedServer)
        return loggedIn;
    UnknownPeer peer = certificate_.describe(UrlHost(baseUrl_));
    peer.changed = !security_.pinnedKey.empty();
    if (peer.changed) { // the pin is the only check then; what else is wrong does not count
        peer.problem.clear();
        peer.remedy.clear();
        peer.vouched = false;
        peer.previousKey = security_.pinnedKey;
    }
    if (peer.key.empty())
        return loggedIn;
    const bool asked = security_.trust && peer.key != security_.pinnedKey;
    if (asked && security_.trust(peer)) {
        security_.pinnedKey = peer.key;
        setTlsChecks();
        certificate_.forget();
        return perform();
    }
    loggedIn.error().advice =
        asked ? RefusedPeerAdvice(peer) : UntrustedPeerAdvice(peer, security_.projectPath);
    return loggedIn;
}

SessionResult<> CurlFtpSession::connect(const std::string& server, const std::string& user,
                                        const std::string& password)
{
    if (const SessionResult<> aimed = aimAt(server, user, password); !aimed)
        return aimed;
    CURL* handle = requests_.handle();
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(handle, CURLOPT_URL, baseUrl_.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    SessionResult<> loggedIn = security_.tls == FtpSecurity::Tls::None ? perform() : login();
    if (!loggedIn) {
        if (loggedIn.error().error == SessionError::NoTls && acceptedLogin())
            loggedIn.error() = SessionFailure(
                SessionError::ServerReply, lastReply(),
                "The user name and password went to the server over TLS, but it refused to protect the file "
                "data too (PROT P), so nothing was sent. Ask your host to allow protected data connections; "
                "choose plain FTP in the project's settings only if you accept that the password and the "
                "files cross the network in clear.");
        return loggedIn;
    }
    channel_ = security_.tls == FtpSecurity::Tls::None
                   ? "plain FTP, password sent in clear"
                   : certificate_.version() + (security_.pinnedKey.empty() ? ", certificate verified"
                                                                           : ", pinned certificate key");
    // Read once: what the server offers decides how the run looks at names later.
    const SessionResult<std::string> features = exchange({"FEAT"});
    if (!features)
        return std::unexpected(features.error());
    if (ReplyCode(*features) == 211)
        noteFeatures(*features);
    return {};
}

SessionResult<> CurlFtpSession::command(const std::string& verb, const std::string& remoteName)
{
    const SessionResult<std::string> reply = exchange({verb + " " + remoteName});
    if (!reply)
        return std::unexpected(reply.error());
    const int code = ReplyCode(*reply);
    if (code < 100 || code >= 400)
        return fail(SessionError::ServerReply);
    return {};
}

SessionResult<std::string> CurlFtpSession::exchange(const std::vector<std::string>& lines)
{
    if (const SessionResult<> ready = usable(""); !ready)
        return std::unexpected(ready.error());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> commands(nullptr, curl_slist_free_all);
    for (const std::string& line : lines) {
        if (HasControlCharacter(line))
            return Failed(SessionError::InvalidName);
        // "*" lets libcurl take a failure reply as an answer and keep the connection; the reply is
        // checked by the caller instead.
        curl_slist* longer = curl_slist_append(commands.get(), ("*" + line).c_str());
        if (!longer)
            return Failed(SessionError::OutOfHandles);
        (void)commands.release(); // the list goes on from longer, which owns it now
        commands.reset(longer);
    }
    CURL* handle = requests_.handle();
    curl_easy_setopt(handle, CURLOPT_URL, baseUrl_.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(handle, CURLOPT_QUOTE, commands.get());
    const SessionResult<> answered = perform();
    curl_easy_setopt(handle, CURLOPT_QUOTE, nullptr);
    if (!answered)
        return std::unexpected(answered.error());
    if (!replyComplete_)
        return fail(SessionError::ServerReply);
    return lastReply().value_or("");
}

SessionResult<std::string> CurlFtpSession::pipelined(const std::vector<std::string>& lines)
{
    // Over TLS the connection's bytes are libcurl's to encrypt.
    if (security_.tls != FtpSecurity::Tls::None || controlSocket_ == CURL_SOCKET_BAD)
        return exchange(lines);
    if (const SessionResult<> ready = usable(""); !ready)
        return std::unexpected(ready.error());
    for (const std::string& line : lines)
        if (HasControlCharacter(line))
            return Failed(SessionError::InvalidName);
    replyLines_.clear();
    replies_.clear();
    replyComplete_ = true;
    const PipelineOutcome outcome = SendPipelined(controlSocket_, lines, timeouts_.stall, whileWaiting_,
                                                  [this](const std::string& line) { noteReplyLine(line); });
    if (outcome == PipelineOutcome::Answered)
        return lastReply().value_or("");
    // Replies still due would answer libcurl's next commands: the connection is not used again.
    ::shutdown(controlSocket_, SHUT_RDWR);
    return fail(outcome == PipelineOutcome::TimedOut    ? SessionError::Timeout
                : outcome == PipelineOutcome::Cancelled ? SessionError::Cancelled
                                                        : SessionError::ConnectionDropped);
}

SessionResult<std::vector<std::string>> CurlFtpSession::listingOf(const std::string& remoteFolder,
                                                                  const std::string& verb)
{
    if (const SessionResult<> ready = usable(remoteFolder); !ready)
        return std::unexpected(ready.error());
    const std::string url = baseUrl_ + (remoteFolder.empty() ? "" : FtpUrlPath(remoteFolder) + "/");
    CURL* handle = requests_.handle();
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, verb.c_str());
    auto lines = FetchListing(handle, url, [this] { return perform(); });
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
    binaryType_ = false; // listings travel in TYPE A
    if (!lines) {
        // libcurl has no code of its own for every refusal of a listing; the reply says it.
        const auto reply = lastReply();
        if (replyComplete_ && reply && ReplyCode(*reply) >= 500)
            return fail(SessionError::ServerReply);
    }
    return lines;
}

void CurlFtpSession::noteFeatures(const std::string& featReply)
{
    std::size_t at = 0;
    while (at < featReply.size()) {
        auto end = featReply.find('\n', at);
        if (end == std::string::npos)
            end = featReply.size();
        std::string line = UpperCase(featReply.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] != ' ')
            continue; // the 211 lines around the features
        line.erase(0, line.find_first_not_of(' '));
        const std::string verb = line.substr(0, line.find_first_of(" \r"));
        if (verb == "MLST")
            hasMlst_ = true;
        else if (verb == "MFMT")
            hasMfmt_ = true;
        else if (verb == "MDTM")
            hasMdtm_ = true;
        else if (verb == "XCRC")
            hasXcrc_ = true;
        else if (verb == "HASH" && line.find("CRC32") != std::string::npos) {
            hasHashCrc32_ = true;
            hashCrc32Chosen_ = line.find("CRC32*") != std::string::npos;
        }
    }
}

SessionResult<RemoteKind> CurlFtpSession::kindOf(const std::string& remoteName)
{
    if (hasMlst_) {
        const SessionResult<std::string> reply = exchange({"MLST " + remoteName});
        if (!reply)
            return std::unexpected(reply.error());
        const int code = ReplyCode(*reply);
        if (code == 250)
            return KindOfFacts(*reply);
        if (code >= 500)
            return RemoteKind::Missing;
        return fail(SessionError::ServerReply);
    }
    if (const SessionResult<std::int64_t> bytes = size(remoteName); bytes)
        return RemoteKind::File;
    else if (bytes.error().error != SessionError::ServerReply)
        return std::unexpected(bytes.error());
    // No size (a folder, nothing at all, or a server without SIZE): the folder above tells.
    const auto slash = remoteName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : remoteName.substr(0, slash == 0 ? 1 : slash);
    const SessionResult<std::vector<std::string>> lines = listingOf(folder);
    if (!lines) {
        const SessionFailure& failure = lines.error();
        if (failure.error == SessionError::ServerReply && failure.reply && ReplyCode(*failure.reply) >= 500)
            return RemoteKind::Missing; // no such folder, so nothing in it either
        return std::unexpected(failure);
    }
    return FindInListing(*lines, LastNamePart(remoteName)).kind;
}

SessionResult<> CurlFtpSession::rename(const std::string& from, const std::string& to)
{
    // Both at once, one round trip for the two; after a refused RNFR the server's reason for it is
    // the one to report, not the RNTO's complaint that it is missing.
    const SessionResult<std::string> reply = pipelined({"RNFR " + from, "RNTO " + to});
    if (!reply)
        return std::unexpected(reply.error());
    if (replies_.size() < 2)
        return fail(SessionError::ServerReply);
    const std::string& renameFrom = replies_[replies_.size() - 2];
    if (ReplyCode(renameFrom) != 350)
        return Failed(SessionError::ServerReply, renameFrom);
    const int code = ReplyCode(*reply);
    if (code < 200 || code >= 300)
        return fail(SessionError::ServerReply);
    return {};
}

SessionResult<std::int64_t> CurlFtpSession::size(const std::string& remoteName)
{
    std::vector<std::string> lines;
    if (!binaryType_)
        lines.push_back("TYPE I");
    lines.push_back("SIZE " + remoteName);
    const SessionResult<std::string> reply = exchange(lines);
    if (!reply)
        return std::unexpected(reply.error());
    binaryType_ = true;
    const std::vector<std::string> words = ReplyWords(*reply);
    std::int64_t bytes = 0;
    if (ReplyCode(*reply) != 213 || words.empty() ||
        std::from_chars(words[0].data(), words[0].data() + words[0].size(), bytes).ec != std::errc() ||
        bytes < 0)
        return fail(SessionError::ServerReply);
    return bytes;
}

bool CurlFtpSession::offersChecksum() const
{
    return hasXcrc_ || hasHashCrc32_;
}

SessionResult<std::uint32_t> CurlFtpSession::checksum(const std::string& remoteName)
{
    if (!hasHashCrc32_)
        return checksumBy({XcrcLine(remoteName)}, false);
    std::vector<std::string> lines;
    if (!hashCrc32Chosen_)
        lines.push_back("OPTS HASH CRC32");
    lines.push_back("HASH " + remoteName);
    const SessionResult<std::uint32_t> hashed = checksumBy(lines, true);
    if (hashed || !hasXcrc_ || hashed.error().error != SessionError::ServerReply)
        return hashed;
    // A server may offer HASH and refuse it (proftpd where a <Limit> bars it) while XCRC answers.
    const SessionResult<std::uint32_t> byXcrc = checksumBy({XcrcLine(remoteName)}, false);
    if (!byXcrc)
        return hashed;
    hasHashCrc32_ = false;
    return byXcrc;
}

SessionResult<std::uint32_t> CurlFtpSession::checksumBy(const std::vector<std::string>& lines, bool byHash)
{
    const SessionResult<std::string> reply = exchange(lines);
    if (!reply)
        return std::unexpected(reply.error());
    const int code = ReplyCode(*reply);
    if (code < 200 || code >= 300)
        return fail(SessionError::ServerReply);
    hashCrc32Chosen_ = byHash;
    // "250 1A2B3C4D" or "213 CRC32 0-999 1A2B3C4D name": the first word that is a CRC in hex.
    for (const std::string& word : ReplyWords(*reply))
        if (IsHexWord(word))
            return static_cast<std::uint32_t>(std::stoul(word, nullptr, 16));
    return fail(SessionError::ServerReply);
}

SessionResult<> CurlFtpSession::accepted(const std::string& line)
{
    const SessionResult<std::string> reply = exchange({line});
    if (!reply)
        return std::unexpected(reply.error());
    if (const int code = ReplyCode(*reply); code < 200 || code >= 300)
        return fail(SessionError::ServerReply);
    return {};
}

SessionResult<> CurlFtpSession::setMode(const std::string& remoteName, std::uint32_t mode)
{
    char octal[8];
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode & 07777));
    return accepted("SITE CHMOD " + std::string(octal) + " " + remoteName);
}

SessionResult<> CurlFtpSession::setModifiedTime(const std::string& remoteName, std::int64_t unixSeconds)
{
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    if (!offersModifiedTime() || !gmtime_r(&seconds, &utc))
        return Failed(SessionError::Internal);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
    return accepted(std::string(hasMfmt_ ? "MFMT " : "MDTM ") + stamp + " " + remoteName);
}

SessionResult<std::vector<RemoteItem>> CurlFtpSession::listFolder(const std::string& remoteFolder)
{
    std::vector<RemoteItem> items;
    if (hasMlst_) {
        const SessionResult<std::vector<std::string>> lines = listingOf(remoteFolder, "MLSD");
        if (!lines)
            return std::unexpected(lines.error());
        for (const std::string& line : *lines)
            if (std::optional<RemoteItem> item = ParseMlsdLine(line))
                items.push_back(std::move(*item));
        return items;
    }
    SessionResult<std::vector<std::string>> lines = listingOf(remoteFolder, "LIST -a");
    if (!lines && lines.error().error == SessionError::ServerReply)
        lines = listingOf(remoteFolder, "LIST");
    if (!lines)
        return std::unexpected(lines.error());
    const std::int64_t now = std::time(nullptr);
    for (const std::string& line : *lines)
        if (std::optional<RemoteItem> item = ParseListingLine(line, now))
            items.push_back(std::move(*item));
    return items;
}

SessionResult<std::vector<std::optional<RemoteItem>>>
CurlFtpSession::listedFiles(const std::vector<std::string>& remoteNames)
{
    std::vector<std::optional<RemoteItem>> files(remoteNames.size());
    constexpr std::size_t kBatch = 100; // commands sent at once, well within what servers buffer
    std::vector<std::size_t> asked;
    std::vector<std::string> lines;
    const std::int64_t now = std::time(nullptr);
    for (std::size_t i = 0; i < remoteNames.size() || !asked.empty();) {
        if (i < remoteNames.size() && asked.size() < kBatch) {
            const std::string& remote = remoteNames[i];
            // STAT reads a name as a pattern (vsftpd) or as options where it begins with "-".
            const std::string last = LastNamePart(remote);
            const bool asStat = !hasMlst_;
            if (!HasControlCharacter(remote) && !last.empty() && !(asStat && statRefused_) &&
                !(asStat && (last.find_first_of("*?[]{}\\") != std::string::npos || last.front() == '-' ||
                             last.front() == ' ' || last.back() == ' '))) {
                asked.push_back(i);
                lines.push_back((asStat ? "STAT " : "MLST ") + remote);
            }
            ++i;
            continue;
        }
        const SessionResult<std::string> last = pipelined(lines);
        if (!last)
            return std::unexpected(last.error());
        if (replies_.size() < lines.size())
            return fail(SessionError::ServerReply);
        const std::size_t first = replies_.size() - lines.size();
        for (std::size_t k = 0; k < asked.size(); ++k) {
            const std::string& reply = replies_[first + k];
            const std::string name = LastNamePart(remoteNames[asked[k]]);
            files[asked[k]] = hasMlst_ ? FileOfMlstReply(reply, name) : FileOfStatReply(reply, name, now);
            const int code = ReplyCode(reply);
            if (!hasMlst_ && code >= 500 && code != 550)
                statRefused_ = true; // not known, or not with a name: the listings tell instead
        }
        asked.clear();
        lines.clear();
        if (statRefused_ && !hasMlst_)
            break;
    }
    return files;
}

SessionResult<> CurlFtpSession::send(const std::string& localName, const std::string& remoteName,
                                     std::int64_t offset, const TransferProgress& progress)
{
    // Encrypted, the control connection's bytes say nothing readable once libcurl gives it up.
    watchingPut_ = security_.tls == FtpSecurity::Tls::None;
    lastOpened_ = CURL_SOCKET_BAD;
    SessionResult<> sent = CurlSession::send(localName, remoteName, offset, progress);
    watchingPut_ = false;
    if (heldControl_ == CURL_SOCKET_BAD)
        return sent;
    std::string reply;
    if (!sent && sent.error().error == SessionError::ConnectionDropped)
        reply = PendingReply(heldControl_);
    ::close(heldControl_);
    heldControl_ = CURL_SOCKET_BAD;
    if (ReplyCode(reply) >= 400)
        return Failed(SessionError::ServerReply, reply);
    return sent;
}

std::string CurlFtpSession::urlPath(const std::string& remoteName) const
{
    return FtpUrlPath(remoteName);
}

void CurlFtpSession::close()
{
    quitting_ = true; // the goodbye is no answer to any call of ours
    endConnection();
    hasMlst_ = hasXcrc_ = hasHashCrc32_ = hashCrc32Chosen_ = binaryType_ = hasMfmt_ = hasMdtm_ = false;
    statRefused_ = false;
}

bool CurlFtpSession::acceptedLogin() const
{
    return std::any_of(replies_.begin(), replies_.end(),
                       [](const std::string& reply) { return ReplyCode(reply) == 230; });
}

std::optional<std::string> CurlFtpSession::lastReply() const
{
    if (replyLines_.empty())
        return std::nullopt;
    std::string reply;
    for (const auto& line : replyLines_)
        reply += line;
    return reply;
}

std::size_t CurlFtpSession::ReplyLine(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& session = *static_cast<CurlFtpSession*>(self);
    if (!session.quitting_)
        session.noteReplyLine(std::string(data, size * count));
    return size * count;
}

int CurlFtpSession::CloseSocket(void* self, curl_socket_t socket)
{
    auto& session = *static_cast<CurlFtpSession*>(self);
    if (socket == session.controlSocket_)
        session.controlSocket_ = CURL_SOCKET_BAD;
    // The data connection is the socket a put opened last; the other one it closes is the control
    // connection, kept open until the put's outcome says whether to read it.
    if (session.watchingPut_ && socket != session.lastOpened_ && session.heldControl_ == CURL_SOCKET_BAD) {
        session.heldControl_ = socket;
        return 0;
    }
    return ::close(socket);
}

int CurlFtpSession::NoteOpenedSocket(void* self, curl_socket_t socket, curlsocktype)
{
    auto& session = *static_cast<CurlFtpSession*>(self);
    session.lastOpened_ = socket;
    // A connection opens with its control connection; data connections come while it is open.
    if (session.controlSocket_ == CURL_SOCKET_BAD)
        session.controlSocket_ = socket;
    return CURL_SOCKOPT_OK;
}

void CurlFtpSession::noteReplyLine(const std::string& line)
{
    if (replyComplete_)
        replyLines_.clear();
    replyLines_.push_back(line);
    // "230-" opens a reply of several lines, "230 " ends one.
    replyComplete_ = IsFinalReplyLine(line);
    if (replyComplete_)
        replies_.push_back(lastReply().value_or(""));
}

std::unexpected<SessionFailure> CurlFtpSession::fail(SessionError error) const
{
    return Failed(error, lastReply());
}

SessionResult<> CurlFtpSession::perform()
{
    replyLines_.clear();
    replies_.clear();
    replyComplete_ = true;
    const CURLcode result = requests_.run(whileWaiting_);
    if (result == CURLE_OK)
        return {};
    // libcurl reports a 421 ("closing control connection", e.g. too many users) as a timeout;
    // the server's own words say more, and a 4xx reply ends the run all the same.
    if (const auto reply = lastReply();
        result == CURLE_OPERATION_TIMEDOUT && replyComplete_ && reply && ReplyCode(*reply) == 421)
        return fail(SessionError::ServerReply);
    return fail(SessionErrorOf(result));
}

} // namespace qvn
