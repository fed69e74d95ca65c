/*
 * Feeds ReadTypedServer a table of typed texts and compares the server, transport, folder and user
 * it returns, or its refusal.
 */
#include "app/typed_server.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

TEST(TypedServerTest, AUrlGivesItsPartsAndWhatIsNoNameIsRefused)
{
    struct Case {
        std::string typed;
        Transport chosen;
        // Empty means the text is refused. Inside a result, an empty transport means that the text
        // had no scheme and so names no transport of its own.
        std::optional<TypedServer> read;
    };
    // A folder comes back with one closing slash: www/site gains it and /var/www// loses one of
    // its two. The FTP folder has no leading slash, the SFTP one has. Of me:secret only me comes
    // back as the user. Blanks around a name are kept, but a blank inside it is refused.
    const std::vector<Case> cases{
        {"ftp.example.org", Transport::Ftps, TypedServer{"ftp.example.org", std::nullopt, "", ""}},
        {" ftp.example.org ", Transport::Ftps, TypedServer{" ftp.example.org ", std::nullopt, "", ""}},
        {"127.0.0.1:2121", Transport::Ftp, TypedServer{"127.0.0.1:2121", std::nullopt, "", ""}},
        {"[::1]:2121", Transport::Ftp, TypedServer{"[::1]:2121", std::nullopt, "", ""}},
        {"", Transport::Ftp, TypedServer{"", std::nullopt, "", ""}},
        // ftp:// keeps TLS when it was chosen, and plain FTP when that was.
        {"ftp://host:2121", Transport::Ftps, TypedServer{"host:2121", Transport::Ftps, "", ""}},
        {"ftp://host:2121", Transport::Sftp, TypedServer{"host:2121", Transport::Ftps, "", ""}},
        {"FTP://host/", Transport::Ftp, TypedServer{"host", Transport::Ftp, "", ""}},
        {"ftpes://shop@host/www/site", Transport::Ftp,
         TypedServer{"host", Transport::Ftps, "www/site/", "shop"}},
        {"ftps://host", Transport::Ftps, TypedServer{"host", Transport::FtpsImplicit, "", ""}},
        {"sftp://me:secret@[::1]:2222/var/www//", Transport::Ftps,
         TypedServer{"[::1]:2222", Transport::Sftp, "/var/www/", "me"}},
        {"http://host", Transport::Ftps, std::nullopt},
        {"host/www", Transport::Ftps, std::nullopt},
        {"ftp.example.org:http", Transport::Ftps, std::nullopt},
        {"host:99999", Transport::Ftps, std::nullopt},
        {"two words", Transport::Ftps, std::nullopt},
        {"sftp://", Transport::Ftps, std::nullopt},
        {"[::1", Transport::Ftps, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<TypedServer> read = ReadTypedServer(c.typed, c.chosen);
        // This has to be an ASSERT: after a mismatch the lines below could read an optional that
        // holds nothing.
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (!read)
            continue;
        EXPECT_EQ(read->server, c.read->server);
        EXPECT_EQ(read->transport, c.read->transport);
        EXPECT_EQ(read->folder, c.read->folder);
        EXPECT_EQ(read->user, c.read->user);
    }
}

} // namespace
} // namespace qvn::test
