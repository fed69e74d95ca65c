#pragma once

#include "publish/curl_request.h"

#include <chrono>
#include <curl/curl.h>
#include <functional>
#include <string>
#include <vector>

namespace qvn {

enum class PipelineOutcome { Answered, Dropped, TimedOut, Cancelled };

// Writes FTP command lines (each without its line end) to a plain control connection in one go and
// hands each line of the replies, line end included, to onLine until every command has its final
// reply: one round trip for all of them, where libcurl's quote commands wait for each reply in
// turn. Only between two of libcurl's requests, which then find the connection as they left it.
// whileWaiting is asked about every tenth of a second while the replies are due.
PipelineOutcome SendPipelined(curl_socket_t control, const std::vector<std::string>& lines,
                              std::chrono::seconds patience, const WaitHook& whileWaiting,
                              const std::function<void(const std::string& line)>& onLine);

} // namespace qvn
