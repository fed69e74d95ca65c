#pragma once

#include <cstdint>
#include <curl/curl.h>
#include <optional>
#include <string>

namespace qvn {

// The readable text of a failed network call: one fixed English sentence per code; for a failure
// reply of the server (12003) the last line of that reply. Any code but 0 ends with
// " [wininet N]". The code is passed by reference as the reply query may change it.
std::string FtpErrorText(std::int32_t& code, const std::optional<std::string>& lastResponse);

// The code a libcurl outcome stands for.
std::int32_t FtpErrorCodeOf(CURLcode result);

} // namespace qvn
