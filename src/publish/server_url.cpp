#include "publish/server_url.h"

#include <cctype>

namespace qvn {
namespace {

bool IsHostCharacter(unsigned char c)
{
    return c >= 0x80 || std::isalnum(c) || c == '-' || c == '.' || c == '_';
}

bool IsAddressCharacter(unsigned char c)
{
    return std::isxdigit(c) || c == ':' || c == '.';
}

// 1 to 65535 in decimal; 0 when it is anything else.
long PortNumber(const std::string& text)
{
    if (text.empty() || text.size() > 5)
        return 0;
    long port = 0;
    for (const unsigned char c : text) {
        if (!std::isdigit(c))
            return 0;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

bool IsUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

const char* SchemeOf(Transport transport)
{
    switch (transport) {
    case Transport::FtpsImplicit:
        return "ftps";
    case Transport::Sftp:
        return "sftp";
    case Transport::Ftp:
    case Transport::Ftps:
        break;
    }
    return "ftp";
}

} // namespace

std::string ServerUrl(const std::string& server, Transport transport)
{
    std::string host;
    std::string port = std::to_string(DefaultPort(transport));
    bool bracketed = false;
    if (!server.empty() && server.front() == '[') {
        const auto close = server.find(']');
        if (close == std::string::npos)
            return {};
        host = server.substr(1, close - 1);
        const std::string rest = server.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return {};
            port = rest.substr(1);
        }
        bracketed = true;
    } else if (server.find(':') != server.rfind(':')) {
        host = server; // an IPv6 address without brackets and without a port
        bracketed = true;
    } else if (const auto colon = server.find(':'); colon != std::string::npos) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
    } else {
        host = server;
    }
    if (host.empty() || PortNumber(port) == 0)
        return {};
    for (const unsigned char c : host)
        if (bracketed ? !IsAddressCharacter(c) : !IsHostCharacter(c))
            return {};
    return std::string(SchemeOf(transport)) + "://" + (bracketed ? "[" + host + "]" : host) + ":" +
           std::to_string(PortNumber(port)) + "/";
}

std::string UrlHost(const std::string& baseUrl)
{
    const auto start = baseUrl.find("://");
    if (start == std::string::npos)
        return {};
    const std::string authority = baseUrl.substr(start + 3, baseUrl.find('/', start + 3) - (start + 3));
    const std::string host = authority.substr(0, authority.rfind(':'));
    return host.starts_with('[') ? host.substr(1, host.size() - 2) : host;
}

std::string FtpUrlPath(const std::string& remoteName)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string path;
    for (std::size_t i = 0; i < remoteName.size(); ++i) {
        const auto c = static_cast<unsigned char>(remoteName[i]);
        if ((c == '/' && i > 0) || IsUnreserved(c)) {
            path += static_cast<char>(c);
        } else {
            path += '%';
            path += hex[c >> 4];
            path += hex[c & 15];
        }
    }
    return path;
}

} // namespace qvn
