#pragma once

#include "platform/file_replacement.h"
#include "publish/remote_session.h"
#include "publish/send_pacer.h"

#include <cstdint>
#include <curl/curl.h>
#include <string>

namespace qvn {

// One remote file on its way to the local disk through a libcurl handle, for any transport: its
// bytes go to a temporary beside the local name, which takes the name only once the transfer is
// complete; its progress goes to the caller.
class CurlDownload {
  public:
    // Fetches url through handle into localName; perform runs the request the session's way.
    // pacer: the run's cap on transfers, when it has one. A failure of the local side (the folder
    // missing, the disk full) is Internal with what went wrong as its advice; the local name is
    // as it was after any failure.
    template <typename Perform>
    static SessionResult<> Fetch(CURL* handle, const std::string& url, const std::string& localName,
                                 const TransferProgress& progress, SendPacer* pacer, Perform perform)
    {
        CurlDownload download(localName, progress, pacer);
        if (!download.file_.begin(localName))
            return download.localFailure("could not be created");
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        download.attachTo(handle);
        const SessionResult<> fetched = perform();
        download.detachFrom(handle);
        if (download.writeFailed_)
            return download.localFailure("could not be written");
        if (!fetched)
            return fetched;
        if (!download.file_.commit())
            return download.localFailure("could not be put in place");
        return {};
    }

  private:
    CurlDownload(const std::string& localName, const TransferProgress& progress, SendPacer* pacer)
        : localName_(localName), progress_(progress), pacer_(pacer)
    {
    }
    void attachTo(CURL* handle);
    void detachFrom(CURL* handle);
    std::unexpected<SessionFailure> localFailure(const std::string& what) const;
    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self);
    static int Progress(void* self, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t);

    const std::string& localName_;
    const TransferProgress& progress_;
    SendPacer* pacer_;
    FileReplacement file_{ReplacementKind::NewFile};
    bool writeFailed_ = false;
};

} // namespace qvn
