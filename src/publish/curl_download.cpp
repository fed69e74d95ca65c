/*
 * Ties a libcurl handle to a local file for the length of one transfer. The callbacks are static
 * and get the object back through their user pointer, so it has to stay alive and in place from
 * attachTo to detachFrom.
 */
#include "publish/curl_download.h"

#include "publish/curl_listing.h"

namespace qvn {

void CurlDownload::attachTo(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

void CurlDownload::detachFrom(CURL* handle)
{
    // The progress function stays set on the handle; this switch keeps libcurl from calling it
    // with the null pointer set below.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
}

std::unexpected<SessionFailure> CurlDownload::localFailure(const std::string& what) const
{
    return std::unexpected(SessionFailure(SessionError::Internal, std::nullopt,
                                          "The server's copy " + what + " as " + localName_ + ": " +
                                              file_.failureReason() + "."));
}

std::size_t CurlDownload::Write(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& download = *static_cast<CurlDownload*>(self);
    // If 16384 bytes arrive and the pacer first grants 4096, the loop asks for the other 12288
    // next; without a pacer it does not run.
    const std::size_t bytes = size * count;
    // Holding the bytes back holds the connection back, which keeps the transfer to the cap.
    for (std::size_t granted = 0; download.pacer_ && granted < bytes;)
        granted += download.pacer_->allow(bytes - granted);
    if (!FileWriteAll(download.file_.handle(), data, bytes)) {
        // Fetch tests this flag before the transfer's own result, so the disk's reason is reported
        // rather than libcurl's write error.
        download.writeFailed_ = true;
        download.file_.writeFailed();
        return 0; // libcurl ends the transfer
    }
    return bytes;
}

int CurlDownload::Progress(void* self, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    const auto& download = *static_cast<CurlDownload*>(self);
    return download.progress_(received, total) ? 0 : 1;
}

} // namespace qvn
