/*
 * Streams one local file, whole or from an offset, as the body of a libcurl upload. Opening checks
 * the file and the offset before the handle is touched; attaching then points the handle's read,
 * seek and progress callbacks at this object, and libcurl calls them while the request runs.
 * Detaching must follow the request, since the handle outlives the object those callbacks use.
 */
#include "publish/curl_upload.h"

#include "local/site_boundary.h"

#include <cstdio>

namespace qvn {

SessionResult<> CurlUpload::open(const std::string& localName, const TransferProgress& progress, Part part)
{
    bool notRegular = false;
    file_ = OpenSiteFile(localName, notRegular);
    if (!file_)
        return Failed(notRegular || !FileExists(localName) ? SessionError::ItemNotFound
                                                           : SessionError::Internal);
    progress_ = &progress;
    part_ = part;
    FileSizeByHandle(file_.get(), size_);
    // An offset equal to the size passes and leaves nothing to send: with 1000 bytes, 1000 is
    // accepted and 1001 is refused.
    if (part_.offset < 0 || part_.offset > size_)
        return Failed(SessionError::Internal);
    return {};
}

void CurlUpload::attachTo(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    // The size of the whole file, since libcurl subtracts the resume offset itself: 1000 bytes
    // with offset 400 send 600.
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size_));
    // libcurl seeks the file to the offset itself and sends the rest: APPE over FTP, an open for
    // appending and writes from the offset over SFTP.
    curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(part_.offset));
    curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, Seek);
    curl_easy_setopt(handle, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, Read);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

void CurlUpload::detachFrom(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
    // An FTP upload from an offset leaves the handle appending; the next put replaces its file.
    curl_easy_setopt(handle, CURLOPT_APPEND, 0L);
    curl_easy_setopt(handle, CURLOPT_SEEKDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
}

std::size_t CurlUpload::Read(char* buffer, std::size_t size, std::size_t count, void* self)
{
    auto& upload = *static_cast<CurlUpload*>(self);
    const std::size_t wanted = upload.part_.pacer ? upload.part_.pacer->allow(size * count) : size * count;
    const std::int64_t got = FileRead(upload.file_.get(), buffer, wanted);
    if (got < 0) {
        // Noted because an abort alone reads as a cancellation: SessionErrorOf maps
        // CURLE_ABORTED_BY_CALLBACK to Cancelled, while Send turns this flag into Internal.
        upload.readFailed_ = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<std::size_t>(got);
}

int CurlUpload::Seek(void* self, curl_off_t offset, int origin)
{
    const auto& upload = *static_cast<CurlUpload*>(self);
    if (origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return FileSeek(upload.file_.get(), offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int CurlUpload::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
{
    const auto& upload = *static_cast<CurlUpload*>(self);
    // libcurl counts only this request's bytes, so the offset is added: 100 sent after offset 400
    // of 1000 reports 500. A false answer from the caller becomes 1, which stops the transfer.
    return (*upload.progress_)(upload.part_.offset + sent, upload.size_) ? 0 : 1;
}

} // namespace qvn
