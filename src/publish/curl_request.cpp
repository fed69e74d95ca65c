#include "publish/curl_request.h"

#include <chrono>
#include <mutex>
#include <sys/select.h>

namespace qvn {
namespace {

constexpr auto kHookInterval = std::chrono::milliseconds(100);

CURLcode MultiFailure(CURLMcode code)
{
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
}

} // namespace

bool CurlRequests::open()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_.reset(curl_multi_init());
    handle_.reset(curl_easy_init());
    if (multi_ && handle_)
        return true;
    close();
    return false;
}

void CurlRequests::close()
{
    multi_.reset();
    handle_.reset();
}

CURLcode CurlRequests::run(const WaitHook& whileWaiting)
{
    CURLM* multi = multi_.get();
    CURL* handle = handle_.get();
    if (curl_multi_add_handle(multi, handle) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_FAILED_INIT; // until libcurl reports the request done
    const int waitLimit = whileWaiting ? static_cast<int>(kHookInterval.count()) : 1000;
    auto nextHook = std::chrono::steady_clock::now() + kHookInterval;
    int running = 1;
    bool turnGiven = false;
    while (running) {
        if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
            result = MultiFailure(code);
            break;
        }
        if (!running)
            break;
        if (whileWaiting && std::chrono::steady_clock::now() >= nextHook) {
            if (!whileWaiting()) {
                result = CURLE_ABORTED_BY_CALLBACK; // removing the handle closes its connection
                break;
            }
            nextHook = std::chrono::steady_clock::now() + kHookInterval;
        }
        // libcurl can stop between two steps of a transfer waiting on no socket at all (a quick
        // passive reply read, the data connection not yet begun); a wait then lasts its whole
        // limit. One more turn begins the next step.
        fd_set read, write, error;
        FD_ZERO(&read);
        FD_ZERO(&write);
        FD_ZERO(&error);
        int highest = -1;
        curl_multi_fdset(multi, &read, &write, &error, &highest);
        if (highest < 0 && !turnGiven) {
            turnGiven = true;
            continue;
        }
        turnGiven = false;
        if (const CURLMcode code = curl_multi_wait(multi, nullptr, 0, waitLimit, nullptr); code != CURLM_OK) {
            result = MultiFailure(code);
            break;
        }
    }
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            result = message->data.result;
    curl_multi_remove_handle(multi, handle);
    return result;
}

} // namespace qvn
