#pragma once

#include "publish/remote_session.h"

#include <cstddef>
#include <curl/curl.h>
#include <string>
#include <vector>

namespace qvn {

// libcurl write callbacks: bodies nobody asked for go nowhere (never to standard output, libcurl's
// default); a listing's body is kept in the std::string the handle's WRITEDATA names.
std::size_t DiscardBody(char* data, std::size_t size, std::size_t count, void* context);
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* context);

// The non-empty lines of a listing body, each without its line end (LF or CRLF).
std::vector<std::string> ListingLines(const std::string& body);

// Fetches the folder listing at url through handle, for any transport; perform runs the request
// the session's way. The handle discards bodies again afterwards.
template <typename Perform>
SessionResult<std::vector<std::string>> FetchListing(CURL* handle, const std::string& url, Perform perform)
{
    std::string body;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    const SessionResult<> fetched = perform();
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    if (!fetched)
        return std::unexpected(fetched.error());
    return ListingLines(body);
}

} // namespace qvn
