#pragma once

#include <curl/curl.h>
#include <functional>

namespace qvn {

// Asked now and then while a request waits on the server (a connect, a slow reply): lets the
// caller keep its window alive; false gives the request up (CURLE_ABORTED_BY_CALLBACK).
using WaitHook = std::function<bool()>;

// Drives handle's prepared request on multi until it ends and gives its outcome. The multi
// handle keeps the connection for the next request. whileWaiting, when set, is asked at most
// every tenth of a second, and only once a request has waited that long.
CURLcode RunRequest(CURLM* multi, CURL* handle, const WaitHook& whileWaiting);

} // namespace qvn
