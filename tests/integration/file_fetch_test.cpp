// Fetching a file from real servers on 127.0.0.1 over FTP, FTP over TLS and SFTP: the bytes as the
// server holds them, under the local name only once complete, and nothing left behind by a fetch
// that fails.
#include "publish/curl_ftp_session.h"
#include "publish/curl_sftp_session.h"
#include "support/ftp_servers.h"
#include "support/ssh_servers.h"
#include "support/test_certificates.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qvn::test {
namespace {

using Tree = std::map<std::string, std::string>;
constexpr FtpTimeouts kShort{std::chrono::seconds(5), std::chrono::seconds(5)};
// The length of 13 is explicit because the NUL after the first six bytes would otherwise end the
// string.
const std::string kBinary("GIF89a\0\x01\x02\r\n\xff\n", 13); // a text transfer would change its line ends

const TransferProgress kGoOn = [](std::int64_t, std::int64_t) { return true; };

class FileFetch : public testing::TestWithParam<std::string> {
  protected:
    // Starts the server named by the parameter and leaves a connected session of the matching
    // kind. A skip or a failed ASSERT in here keeps the test body from running.
    void SetUp() override
    {
        dir.writeFile("server/page.html", kBinary);
        dir.writeFile("server/a b.txt", "spaced out");
        dir.writeFile("server/empty.txt", "");
        dir.writeFile("server/sub/inside.txt", "in a folder");
        // The local side starts as an empty folder, so whatever a test finds in it came from that
        // test.
        dir.makeFolder("site");
        const std::string& kind = GetParam();
        std::string whyNot;
        if (kind == "pyftpdlib") {
            ftp = FtpServer::StartPyftpdlib(dir.file("server"), login);
            session = std::make_unique<CurlFtpSession>(kShort);
        } else if (kind == "vsftpd_tls" || kind == "pyftpdlib_tls") {
            const CertificateFiles& certificate = SharedTestCertificates().server();
            if (kind == "vsftpd_tls") {
                ftp = FtpServer::StartVsftpdTls(dir.file("server"), login, certificate, whyNot);
            } else if (curl_version_info(CURLVERSION_NOW)->version_num > 0x075801) {
                // libcurl packs its version one byte per part, so 0x075801 is 7.88.1. This server
                // is therefore tried only with a libcurl newer than that.
                ftp = FtpServer::StartPyftpdlibTls(dir.file("server"), login, certificate);
            } else {
                // It resets the data connections whose handshake this libcurl begins before RETR.
                GTEST_SKIP() << "pyftpdlib over TLS left out with libcurl " << curl_version();
            }
            FtpSecurity security;
            security.tls = FtpSecurity::Tls::Explicit;
            // The server's certificate is signed by the test authority, so the session must be
            // told to trust that authority's file.
            security.authorityFile = SharedTestCertificates().caFile();
            session = std::make_unique<CurlFtpSession>(kShort, security);
        } else {
            // Any name not handled above ends up here, and any but "sshd" starts asyncssh.
            ssh = kind == "sshd"
                      ? SshServer::StartOpenSsh(dir.file("server"), "", whyNot)
                      : SshServer::StartAsyncssh(dir.file("server"), {"qvn", RandomPassword(), ""});
            // Without a server there is no session to make; the check below then skips the test
            // with the reason.
            if (ssh) {
                SftpSecurity security;
                security.knownHostsFile = ssh->knownHostsFile();
                session = std::make_unique<CurlSftpSession>(security, kShort);
            }
        }
        if (!ftp && !ssh)
            GTEST_SKIP() << kind << " left out: " << whyNot;
        // Exactly one of the two pointers is set from here on. An SSH server brings its own login,
        // so the fixture's login serves FTP only.
        const std::string address = ftp ? ftp->address() : ssh->address();
        const std::string user = ftp ? login.user : ssh->login().user;
        const std::string password = ftp ? login.password : ssh->login().password;
        ASSERT_TRUE(session->open());
        const SessionResult<> connected = session->connect(address, user, password);
        // The streamed text is evaluated only when the assertion fails, so error() is not touched
        // after a successful connect.
        ASSERT_TRUE(connected) << (connected.error().reply ? *connected.error().reply : "");
    }

    // What the local folder holds after a fetch: temporaries would show here too.
    Tree local() const { return TreeContents(dir.file("site")); }

    // Destroyed in reverse order: the session closes while its server still exists, and the folder
    // goes last.
    TempDir dir;
    FtpLogin login{"qvn", RandomPassword()};
    std::unique_ptr<FtpServer> ftp;
    std::unique_ptr<SshServer> ssh;
    std::unique_ptr<RemoteSession> session;
};

TEST_P(FileFetch, FilesArriveAsTheServerHoldsThem)
{
    struct Case {
        std::string remote;
        std::string local;
        std::string content;
    };
    // Bytes that a text transfer would alter, a name with a space, and a file without content.
    const Case cases[] = {
        {"page.html", "page.html.server", kBinary},
        {"a b.txt", "a b.txt.server", "spaced out"},
        {"empty.txt", "empty.txt.server", ""},
    };
    Tree expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        // Starts at -1, so that the empty file passes only if the callback was really called with
        // a count of 0.
        std::int64_t lastCount = -1;
        const SessionResult<> fetched =
            session->getFile(c.remote, dir.file("site/" + c.local), [&](std::int64_t received, std::int64_t) {
                lastCount = received;
                return true;
            });
        ASSERT_TRUE(fetched) << (fetched.error().reply ? *fetched.error().reply : fetched.error().advice);
        expected[c.local] = c.content;
        // The whole folder is compared after each fetch, so a temporary left beside the finished
        // file shows at once.
        EXPECT_EQ(local(), expected);
        // The last count reported must be the full size: 13, 10 and 0 bytes for the three files.
        EXPECT_EQ(lastCount, static_cast<std::int64_t>(c.content.size()));
    }
    // The connection serves on: a listing after the fetches.
    EXPECT_TRUE(session->listFolder(""));
}

TEST_P(FileFetch, ReplacesWhatStandsAtTheNameAndNeverWritesThroughALink)
{
    dir.writeFile("site/page.html.server", "an older look");
    dir.writeFile("outside.txt", "not the site's");
    // The local name is a link to a file outside the site folder. Opening it for writing would
    // change that file instead.
    ASSERT_EQ(::symlink(dir.file("outside.txt").c_str(), dir.file("site/a b.txt.server").c_str()), 0);
    EXPECT_TRUE(session->getFile("page.html", dir.file("site/page.html.server"), kGoOn));
    EXPECT_TRUE(session->getFile("a b.txt", dir.file("site/a b.txt.server"), kGoOn));
    EXPECT_EQ(local(), (Tree{{"a b.txt.server", "spaced out"}, {"page.html.server", kBinary}}));
    // Needed besides the comparison above, since reading through a link that was left in place
    // would show the fetched bytes too.
    EXPECT_EQ(ReadWholeFile(dir.file("outside.txt")), "not the site's");
}

TEST_P(FileFetch, AFailedFetchLeavesNothingBehind)
{
    // A file already stands at the local name, so the test also shows that a failed fetch neither
    // empties nor removes it.
    dir.writeFile("site/gone.html.server", "kept as it was");
    const SessionResult<> missing = session->getFile("gone.html", dir.file("site/gone.html.server"), kGoOn);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().error, SessionError::ServerReply);
    EXPECT_TRUE(missing.error().reply && !missing.error().reply->empty());
    // A folder is no file to fetch: the server refuses it.
    const SessionResult<> folder = session->getFile("sub", dir.file("site/sub.server"), kGoOn);
    // Only the failure itself is checked here, not its kind or the server's words.
    EXPECT_FALSE(folder);
    // A refusal leaves the connection working.
    EXPECT_TRUE(session->getFile("page.html", dir.file("site/page.html.server"), kGoOn));

    // The local side refusing: a folder that is not there.
    const SessionResult<> nowhere =
        session->getFile("page.html", dir.file("site/none/page.html.server"), kGoOn);
    // The server could deliver this file; the failure comes from the local path. It is reported as
    // Internal, with the system's reason in the advice instead of a reply.
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().error, SessionError::Internal);
    EXPECT_NE(nowhere.error().advice.find("No such file or directory"), std::string::npos)
        << nowhere.error().advice;

    // The callback stops a transfer that would otherwise succeed, so whatever had been received by
    // then must be gone as well.
    const SessionResult<> stopped = session->getFile("a b.txt", dir.file("site/a b.txt.server"),
                                                     [](std::int64_t, std::int64_t) { return false; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().error, SessionError::Cancelled);
    // None of the four failed fetches left an entry: the older file has its old content, and the
    // only new one is the page fetched in between.
    EXPECT_EQ(local(), (Tree{{"gone.html.server", "kept as it was"}, {"page.html.server", kBinary}}));
}

// The parameter becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores. SetUp compares the same strings, so a new kind needs a branch there.
INSTANTIATE_TEST_SUITE_P(Servers, FileFetch,
                         testing::Values("pyftpdlib", "vsftpd_tls", "pyftpdlib_tls", "asyncssh", "sshd"),
                         [](const auto& test) { return test.param; });

} // namespace
} // namespace qvn::test
