/*
 * Takes the text of a server field apart: without "://" it is checked as a host name and handed
 * back as typed, else it is split into transport, user, server and folder. ReadTypedServer drives
 * the rest: SchemeTransport settles the transport first, since the folder's form depends on it,
 * and IsServerName, with IsPort for the port, judges the server in both cases. A part that fails
 * its check gives nullopt for the whole text.
 */
#include "app/typed_server.h"

#include "platform/ascii_text.h"

#include <algorithm>
#include <string_view>

namespace qvn {

namespace {

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool IsPort(std::string_view text)
{
    // The tests before std::stoi let through one to five digits only, so it can neither throw nor
    // overflow: "00021" passes as 21, "65536" is refused.
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(std::string(text)) >= 1 && std::stoi(std::string(text)) <= 65535;
}

// "host", "host:port", "[v6address]" or "[v6address]:port".
bool IsServerName(std::string_view name)
{
    std::string_view host = name;
    if (name.starts_with('[')) {
        const auto close = name.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        const std::string_view address = name.substr(1, close - 1);
        if (!std::all_of(address.begin(), address.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return false;
        const std::string_view rest = name.substr(close + 1);
        return rest.empty() || (rest.starts_with(':') && IsPort(rest.substr(1)));
    }
    // Whatever follows the first colon must be a port, so an IPv6 address without brackets fails:
    // "::1" leaves ":1" to IsPort.
    if (const auto colon = name.find(':'); colon != std::string_view::npos) {
        if (!IsPort(name.substr(colon + 1)))
            return false;
        host = name.substr(0, colon);
    }
    return !host.empty() && std::all_of(host.begin(), host.end(), IsHostCharacter);
}

std::optional<Transport> SchemeTransport(const std::string& scheme, Transport chosen)
{
    // Plain FTP comes out only when it was chosen before; after implicit TLS or SFTP, "ftp" gives
    // Ftps.
    if (scheme == "ftp")
        return chosen == Transport::Ftp ? Transport::Ftp : Transport::Ftps;
    if (scheme == "ftpes")
        return Transport::Ftps;
    if (scheme == "ftps")
        return Transport::FtpsImplicit;
    if (scheme == "sftp")
        return Transport::Sftp;
    return std::nullopt;
}

} // namespace

std::optional<TypedServer> ReadTypedServer(const std::string& typed, Transport chosen)
{
    const std::string_view text = TrimBlanks(typed);
    TypedServer result;
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) {
        // An empty or blank field passes, while "host/www" is refused because "/" is no host
        // character.
        if (!text.empty() && !IsServerName(text))
            return std::nullopt;
        result.server = typed; // a name stays as it was typed
        return result;
    }
    result.transport = SchemeTransport(AsciiLower(text.substr(0, schemeEnd)), chosen);
    if (!result.transport)
        return std::nullopt;
    std::string_view rest = text.substr(schemeEnd + 3);
    const auto pathStart = rest.find('/');
    std::string_view authority = rest.substr(0, pathStart);
    // The last "@" ends the user part: "me@site:pw@host" gives the user "me@site" and the server
    // "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        result.user = std::string(userInfo.substr(0, userInfo.find(':'))); // a password stays out
        authority = authority.substr(at + 1);
    }
    if (!IsServerName(authority))
        return std::nullopt;
    result.server = std::string(authority);
    if (pathStart != std::string_view::npos) {
        std::string_view path = rest.substr(pathStart + 1);
        while (path.ends_with('/'))
            path.remove_suffix(1);
        // An FTP URL's path starts in the login folder; an SFTP one at the root.
        if (!path.empty())
            result.folder = (*result.transport == Transport::Sftp ? "/" : "") + std::string(path) + "/";
    }
    return result;
}

} // namespace qvn
