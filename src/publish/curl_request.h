#pragma once

#include <curl/curl.h>
#include <functional>
#include <memory>

namespace qvn {

// Asked now and then while a request waits on the server (a connect, a slow reply): lets the
// caller keep its window alive; false gives the request up (CURLE_ABORTED_BY_CALLBACK).
using WaitHook = std::function<bool()>;

// A session's libcurl handles: one easy handle for its requests in one multi handle, which keeps
// the connection between requests.
class CurlRequests {
  public:
    // Makes both handles, libcurl being set up once per process; false when it gives none.
    bool open();
    // Ends the connection the multi handle still holds (FTP says QUIT there), then both handles.
    void close();
    explicit operator bool() const { return handle_ != nullptr; }
    CURL* handle() const { return handle_.get(); }
    // Drives the prepared request until it ends and gives its outcome. whileWaiting, when set, is
    // asked at most every tenth of a second, and only once a request has waited that long.
    CURLcode run(const WaitHook& whileWaiting);

  private:
    struct MultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    struct EasyCleanup {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };

    std::unique_ptr<CURLM, MultiCleanup> multi_;
    std::unique_ptr<CURL, EasyCleanup> handle_;
};

} // namespace qvn
