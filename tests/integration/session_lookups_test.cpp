// What the libcurl session finds out about names on the server, with each set of features a
// server may offer: MLST, SIZE, XCRC, HASH, or none of them (a listing is all there is).
#include "publish/curl_ftp_session.h"
#include "support/ftp_servers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Features = std::vector<std::string>;

// A server and a session already logged in to it, fresh for each feature set. Members are built in
// the order declared and destroyed in reverse, so the session goes before the server and the
// server before the folder it serves.
struct Served {
    explicit Served(const Features& features, bool refuseRenameOntoExisting = false)
    {
        dir.writeFile("server/www/page.html", "<p>hello</p>");
        dir.writeFile("server/www/a b.txt", "spaced");
        dir.makeFolder("server/www/img");
        ScriptedFaults faults;
        faults.features = features;
        faults.refuseRenameOntoExisting = refuseRenameOntoExisting;
        // The served root is the "server" folder, so the file written as server/www/page.html is
        // www/page.html to the session.
        server = FtpServer::StartScripted(dir.file("server"), login, faults);
        // EXPECT, since ASSERT returns and cannot be used in a constructor; after a failed login
        // the test body still runs.
        EXPECT_TRUE(session.open() && session.connect(server->address(), login.user, login.password));
    }

    TempDir dir;
    FtpLogin login{"qvn", RandomPassword()};
    std::unique_ptr<FtpServer> server;
    CurlFtpSession session{{std::chrono::seconds(5), std::chrono::seconds(5)}};
};

TEST(SessionLookups, KindOfNamesWithEveryFeatureSet)
{
    for (const Features& features : {Features{}, Features{"MLST"}, Features{"SIZE"}}) {
        SCOPED_TRACE(testing::PrintToString(features));
        Served served(features);
        CurlFtpSession& session = served.session;
        EXPECT_EQ(session.kindOf("www/page.html"), RemoteKind::File);
        EXPECT_EQ(session.kindOf("www/img"), RemoteKind::Folder);
        // A listing line split at its last blank would yield b.txt, a name the server does not
        // hold.
        EXPECT_EQ(session.kindOf("www/b.txt"), RemoteKind::Missing) << "not the end of \"a b.txt\"";
        EXPECT_EQ(session.kindOf("www/a b.txt"), RemoteKind::File);
        EXPECT_EQ(session.kindOf("www/nothing/x.html"), RemoteKind::Missing) << "its folder is missing too";
        EXPECT_EQ(session.kindOf("www"), RemoteKind::Folder);
    }
}

TEST(SessionLookups, SizeAndChecksumAsTheServerComputesThem)
{
    for (const Features& features : {Features{"SIZE", "XCRC"}, Features{"SIZE", "HASH"}}) {
        SCOPED_TRACE(testing::PrintToString(features));
        Served served(features);
        CurlFtpSession& session = served.session;
        // "<p>hello</p>" is 3 + 5 + 4 = 12 bytes.
        EXPECT_EQ(session.size("www/page.html"), 12);
        // False means the result holds no size, which is different from a size of 0.
        EXPECT_FALSE(session.size("www/none.html"));
        ASSERT_TRUE(session.offersChecksum());
        // The same value is expected whether the server offers XCRC or HASH.
        EXPECT_EQ(session.checksum("www/page.html"), 0xD2AEFB44u);
        EXPECT_FALSE(session.checksum("www/none.html"));
    }
    Served plain(Features{});
    EXPECT_FALSE(plain.session.offersChecksum());
}

TEST(SessionLookups, RenameReportsTheServersOwnReason)
{
    Served served(Features{}, true);
    CurlFtpSession& session = served.session;
    const SessionResult<> missing = session.rename("www/none.html", "www/x.html");
    // Stops here if the rename succeeded, as the lines below read its error.
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().reply->starts_with("550 www/none.html")) << *missing.error().reply;
    const SessionResult<> ontoExisting = session.rename("www/a b.txt", "www/page.html");
    ASSERT_FALSE(ontoExisting);
    // This refusal names the target, the one above the source.
    EXPECT_TRUE(ontoExisting.error().reply->starts_with("550 www/page.html: File exists."))
        << *ontoExisting.error().reply;
    // The refused rename left the source in place and the session usable, so a free name works.
    EXPECT_TRUE(session.rename("www/a b.txt", "www/moved.txt"));
    EXPECT_EQ(ReadWholeFile(served.dir.file("server/www/moved.txt")), "spaced");
}

} // namespace
} // namespace qvn::test
