/*
 * Checks how the server field, the transport and a remote name become the parts of a URL.
 * ServerUrl takes the scheme and default port from the transport and answers with an empty string
 * when the field is not a plain host with an optional port. FtpUrlPath encodes names, so that
 * their characters can't be read as URL syntax.
 */
#include "publish/server_url.h"

#include <gtest/gtest.h>
#include <tuple>

namespace qvn {
namespace {

TEST(FtpBaseUrl, ServerFieldForms)
{
    // A bare IPv6 address gains brackets, since its colons would otherwise run into the port.
    // Ports 0 and 65536 lie just outside the accepted range, and a colon with nothing after it is
    // refused rather than given the default.
    const std::pair<std::string, std::string> cases[] = {
        {"ftp.example.org", "ftp://ftp.example.org:21/"},
        {"ftp.example.org:2121", "ftp://ftp.example.org:2121/"},
        {"127.0.0.1:40021", "ftp://127.0.0.1:40021/"},
        {"[::1]:2121", "ftp://[::1]:2121/"},
        {"[fe80::1]", "ftp://[fe80::1]:21/"},
        {"::1", "ftp://[::1]:21/"},
        // Nothing that would change the URL's meaning gets through.
        {"", ""},
        {"host:", ""},
        {"host:0", ""},
        {"host:65536", ""},
        {"host:21x", ""},
        {"user@host", ""},
        {"host/path", ""},
        {"host?x", ""},
        {"ho st", ""},
        {"host\r\n", ""},
        {"[::1", ""},
        {"[::1]x", ""},
        {"[::1%25eth0]", ""},
    };
    for (const auto& [server, url] : cases)
        EXPECT_EQ(ServerUrl(server, Transport::Ftp), url) << server;
}

// The scheme and the port without one given come from the transport; a port given wins.
TEST(ServerUrl, EachTransportsSchemeAndPort)
{
    // A port never changes the scheme: implicit FTPS on port 21 stays ftps.
    const std::tuple<Transport, std::string, std::string> cases[] = {
        {Transport::Ftp, "example.org", "ftp://example.org:21/"},
        {Transport::Ftps, "example.org", "ftp://example.org:21/"},
        {Transport::FtpsImplicit, "example.org", "ftps://example.org:990/"},
        {Transport::Sftp, "example.org", "sftp://example.org:22/"},
        {Transport::Sftp, "[::1]", "sftp://[::1]:22/"},
        {Transport::Sftp, "example.org:2222", "sftp://example.org:2222/"},
        {Transport::FtpsImplicit, "example.org:21", "ftps://example.org:21/"},
    };
    for (const auto& [transport, server, url] : cases)
        EXPECT_EQ(ServerUrl(server, transport), url) << TransportName(transport) << " " << server;
}

TEST(FtpUrlPath, EverySpecialByteIsEncoded)
{
    // Slashes between folders stay, but a leading one becomes %2F, because a plain one would only
    // end the host part and the path would count from the login folder. Encoding goes byte by
    // byte, so the two bytes of the accented letter give two escapes.
    const std::pair<std::string, std::string> cases[] = {
        {"www/img/logo.gif", "www/img/logo.gif"},
        {"/srv/x/a.txt", "%2Fsrv/x/a.txt"},
        {"a;type=a.txt", "a%3Btype%3Da.txt"},
        {"q?b.txt", "q%3Fb.txt"},
        {"h#b.txt", "h%23b.txt"},
        {"100%.txt", "100%25.txt"},
        {" lead space.txt", "%20lead%20space.txt"},
        {"caf\xc3\xa9~_-.txt", "caf%C3%A9~_-.txt"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(FtpUrlPath(name), path) << name;
}

} // namespace
} // namespace qvn
