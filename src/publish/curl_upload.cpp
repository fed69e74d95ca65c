#include "publish/curl_upload.h"

#include "local/site_boundary.h"

namespace qvn {

SessionResult<> CurlUpload::open(const std::string& localName, const TransferProgress& progress)
{
    bool notRegular = false;
    file_ = OpenSiteFile(localName, notRegular);
    if (!file_)
        return Failed(notRegular || !FileExists(localName) ? SessionError::ItemNotFound
                                                           : SessionError::Internal);
    progress_ = &progress;
    FileSizeByHandle(file_.get(), size_);
    return {};
}

void CurlUpload::attachTo(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size_));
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
    curl_easy_setopt(handle, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
}

std::size_t CurlUpload::Read(char* buffer, std::size_t size, std::size_t count, void* self)
{
    auto& upload = *static_cast<CurlUpload*>(self);
    const std::int64_t got = FileRead(upload.file_.get(), buffer, size * count);
    if (got < 0) {
        upload.readFailed_ = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<std::size_t>(got);
}

int CurlUpload::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
{
    const auto& upload = *static_cast<CurlUpload*>(self);
    return (*upload.progress_)(sent, upload.size_) ? 0 : 1;
}

} // namespace qvn
