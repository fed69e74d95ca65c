#pragma once

#include "project/project_settings.h"
#include "publish/curl_request.h"
#include "publish/remote_session.h"
#include "publish/send_pacer.h"

#include <chrono>
#include <memory>
#include <string>

namespace qvn {

struct FtpTimeouts {
    std::chrono::seconds connect{30}; // until the server has greeted and accepted the login
    std::chrono::seconds stall{60};   // a reply that does not come, or a transfer that sends nothing
};

// What the libcurl transports have in common: one easy handle for the whole run whose connection
// every request reuses, set up the same way; the three changes that are one command each; sending
// a file; the end of the session. A transport adds its login, its commands and its looks.
class CurlSession : public RemoteSession {
  public:
    // The transport's commands for removing a folder, deleting a file and creating a folder.
    struct Verbs {
        const char* removeDirectory;
        const char* deleteFile;
        const char* createDirectory;
    };

    CurlSession(Transport transport, Verbs verbs, FtpTimeouts timeouts);

    SessionResult<> removeDirectory(const std::string& remoteName) final;
    SessionResult<> deleteFile(const std::string& remoteName) final;
    SessionResult<> createDirectory(const std::string& remoteName) final;
    SessionResult<> putFile(const std::string& localName, const std::string& remoteName,
                            const TransferProgress& progress) final;
    // APPE over FTP, which every server of RFC 959 knows; a write from the offset over SFTP.
    bool offersResume() const final { return true; }
    SessionResult<> resumeFile(const std::string& localName, const std::string& remoteName,
                               std::int64_t offset, const TransferProgress& progress) final;
    SessionResult<> getFile(const std::string& remoteName, const std::string& localName,
                            const TransferProgress& progress) final;
    std::string channelDescription() const final { return channel_; }
    // Asked while a request waits on the server; see CurlRequests::run.
    void whileWaiting(WaitHook hook) { whileWaiting_ = std::move(hook); }
    // The run's cap on transfers (what it sends, and what a fetch receives), shared with its other
    // sessions.
    void paceSending(std::shared_ptr<SendPacer> pacer) { pacer_ = std::move(pacer); }

  protected:
    // Makes the handle with the options every transport wants; protocols: libcurl's list.
    SessionResult<> openHandle(const char* protocols);
    // Sets the server's base URL ("ftp://host:port/", the transport's port when none is given).
    SessionResult<> aimAt(const std::string& server, const std::string& user, const std::string& password);
    // Internal before a connect, InvalidName for a name libcurl would cut into two commands.
    SessionResult<> usable(const std::string& remoteName) const;
    // Drops the connection and whatever the connect learnt.
    void endConnection();

    // One of the Verbs on name, its refusal as the server's reply.
    virtual SessionResult<> command(const std::string& verb, const std::string& remoteName) = 0;
    // The name as the path of a URL below baseUrl_.
    virtual std::string urlPath(const std::string& remoteName) const = 0;
    // Runs the prepared request and turns its outcome into the transport's failure.
    virtual SessionResult<> perform() = 0;
    // Sends the local file from offset on (0: all of it) to remoteName.
    virtual SessionResult<> send(const std::string& localName, const std::string& remoteName,
                                 std::int64_t offset, const TransferProgress& progress);

    Transport transport_;
    FtpTimeouts timeouts_;
    WaitHook whileWaiting_;
    CurlRequests requests_;
    std::string baseUrl_; // "ftp://host:port/"; empty until a connect
    std::string channel_; // how the channel is protected, once connected

  private:
    Verbs verbs_;
    std::shared_ptr<SendPacer> pacer_;
};

} // namespace qvn
