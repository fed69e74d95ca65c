/*
 * Holds the part of a session that does not depend on the transport: setting up the libcurl
 * handle, aiming it at a server, checking names and starting transfers. The calls must come in the
 * order openHandle, aimAt, operations, because usable refuses work while the handle or the base
 * URL is missing. Changes go to the transport's command, and file transfers run through its
 * perform, so each transport reads libcurl's outcome in its own way. The handle is shared by all
 * requests, and its options stay set from one to the next.
 */
#include "publish/curl_session.h"

#include "platform/ascii_text.h"
#include "publish/curl_download.h"
#include "publish/curl_listing.h"
#include "publish/curl_upload.h"
#include "publish/server_url.h"

namespace qvn {

CurlSession::CurlSession(Transport transport, Verbs verbs, FtpTimeouts timeouts)
    : transport_(transport), timeouts_(timeouts), verbs_(verbs)
{
}

SessionResult<> CurlSession::openHandle(const char* protocols)
{
    if (!requests_.open())
        return Failed(SessionError::OutOfHandles);
    CURL* handle = requests_.handle();
    // Keeps libcurl from using signals for its timeouts, which are unfit for a process with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(handle, CURLOPT_PROXY, ""); // a direct connection, whatever the environment says
    // Without this libcurl would fold "/../" and "/./" in a path, and the request could name
    // another file than the caller did.
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(timeouts_.connect).count()));
    // Together with the next option: a transfer averaging less than one byte a second for the
    // stall time (60 seconds by default) is given up.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts_.stall.count()));
    return {};
}

SessionResult<> CurlSession::aimAt(const std::string& server, const std::string& user,
                                   const std::string& password)
{
    if (!requests_)
        return Failed(SessionError::Internal);
    // libcurl would send a line break in them as the end of the command.
    if (HasControlCharacter(user) || HasControlCharacter(password))
        return Failed(SessionError::InvalidName);
    baseUrl_ = ServerUrl(server, transport_);
    if (baseUrl_.empty())
        return Failed(SessionError::InvalidName);
    // Only the user name is set here. The password is left to the transport's connect, since it
    // may open a key file instead of logging in.
    curl_easy_setopt(requests_.handle(), CURLOPT_USERNAME, user.c_str());
    return {};
}

SessionResult<> CurlSession::usable(const std::string& remoteName) const
{
    // aimAt fills the base URL before any login, so this shows that a server was named, not that
    // it accepted the user.
    if (!requests_ || baseUrl_.empty())
        return Failed(SessionError::Internal);
    if (HasControlCharacter(remoteName))
        return Failed(SessionError::InvalidName);
    return {};
}

SessionResult<> CurlSession::removeDirectory(const std::string& remoteName)
{
    return command(verbs_.removeDirectory, remoteName);
}

SessionResult<> CurlSession::deleteFile(const std::string& remoteName)
{
    return command(verbs_.deleteFile, remoteName);
}

SessionResult<> CurlSession::createDirectory(const std::string& remoteName)
{
    return command(verbs_.createDirectory, remoteName);
}

SessionResult<> CurlSession::putFile(const std::string& localName, const std::string& remoteName,
                                     const TransferProgress& progress)
{
    // Offset 0 sends the whole file; send is virtual, so a transport can add its own handling to
    // both a put and a resume.
    return send(localName, remoteName, 0, progress);
}

SessionResult<> CurlSession::resumeFile(const std::string& localName, const std::string& remoteName,
                                        std::int64_t offset, const TransferProgress& progress)
{
    return send(localName, remoteName, offset, progress);
}

SessionResult<> CurlSession::send(const std::string& localName, const std::string& remoteName,
                                  std::int64_t offset, const TransferProgress& progress)
{
    if (const SessionResult<> ready = usable(remoteName); !ready)
        return ready;
    return CurlUpload::Send(requests_.handle(), localName, baseUrl_ + urlPath(remoteName), progress,
                            {offset, pacer_.get()}, [this] { return perform(); });
}

SessionResult<> CurlSession::getFile(const std::string& remoteName, const std::string& localName,
                                     const TransferProgress& progress)
{
    if (const SessionResult<> ready = usable(remoteName); !ready)
        return ready;
    return CurlDownload::Fetch(requests_.handle(), baseUrl_ + urlPath(remoteName), localName, progress,
                               pacer_.get(), [this] { return perform(); });
}

void CurlSession::endConnection()
{
    // The base URL goes with the handles, so that usable fails until the next open and connect.
    requests_.close();
    baseUrl_.clear();
    channel_.clear();
}

} // namespace qvn
