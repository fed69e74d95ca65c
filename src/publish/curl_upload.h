#pragma once

#include "platform/file_ops.h"
#include "publish/remote_session.h"
#include "publish/send_pacer.h"

#include <cstdint>
#include <curl/curl.h>
#include <string>

namespace qvn {

// One local file on its way to the server through a libcurl handle, for any transport: opened
// without waiting on it, read by libcurl's read callback, its progress handed to the caller.
class CurlUpload {
  public:
    // What to send of the file, and how fast.
    struct Part {
        std::int64_t offset = 0;    // the bytes before it are on the server already
        SendPacer* pacer = nullptr; // the run's cap on sending, when it has one
    };

    // Sends localName to url through handle; perform runs the request the session's way. From an
    // offset, the rest goes to the end of the remote file (APPE over FTP, a write at that offset
    // over SFTP); progress counts the whole file. ItemNotFound when the file is gone or no regular
    // file any more (a FIFO or device that took its place), Internal when it is there but cannot
    // be read, to the end or at all, or is shorter than the offset.
    template <typename Perform>
    static SessionResult<> Send(CURL* handle, const std::string& localName, const std::string& url,
                                const TransferProgress& progress, Part part, Perform perform)
    {
        CurlUpload upload;
        if (const SessionResult<> opened = upload.open(localName, progress, part); !opened)
            return opened;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        upload.attachTo(handle);
        const SessionResult<> sent = perform();
        upload.detachFrom(handle);
        if (!sent && upload.readFailed_)
            return Failed(SessionError::Internal);
        return sent;
    }

  private:
    SessionResult<> open(const std::string& localName, const TransferProgress& progress, Part part);
    // Sets handle up to send the file in its next request, and back to requests without a body.
    void attachTo(CURL* handle);
    void detachFrom(CURL* handle);
    static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* self);
    static int Seek(void* self, curl_off_t offset, int origin);
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent);

    OwnedFile file_;
    std::int64_t size_ = 0;
    Part part_;
    const TransferProgress* progress_ = nullptr;
    bool readFailed_ = false;
};

} // namespace qvn
