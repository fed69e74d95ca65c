#pragma once

#include "project/project_settings.h"

#include <string>

namespace qvn {

// "host", "host:port" or "[v6address]:port" as "scheme://host:port/" in the transport's scheme,
// its DefaultPort when none is given; empty when it is no server name.
std::string ServerUrl(const std::string& server, Transport transport);
// The host of a URL that ServerUrl made, without brackets: "ftp://[::1]:21/" gives "::1".
std::string UrlHost(const std::string& baseUrl);
// Each byte that is not unreserved in a URL as %XX, so that libcurl hands the server the name byte
// for byte. The "/" between parts stays; a leading one becomes "%2F" (an absolute name).
std::string FtpUrlPath(const std::string& remoteName);

} // namespace qvn
