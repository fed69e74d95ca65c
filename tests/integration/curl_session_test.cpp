// The libcurl session on its own against pyftpdlib: what reaches the control connection.
#include "publish/curl_ftp_session.h"
#include "support/ftp_servers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;

// The kind of failure of a call that must fail.
std::optional<SessionError> ErrorOf(const SessionResult<>& result)
{
    // Success gives an empty optional, so comparing with an expected error also fails when the
    // call wrongly succeeds.
    return result ? std::nullopt : std::optional(result.error().error);
}

class CurlSession : public testing::Test {
  protected:
    // open() has to succeed before connect() is tried.
    bool connect(const std::string& user, const std::string& password)
    {
        return session.open() && session.connect(server->address(), user, password);
    }

    // The order of the members matters: the server is started from the folder and the login above
    // it. Destruction runs backwards, so the session goes before the server and the server before
    // its folder.
    TempDir dir;
    FtpLogin login{"qvn", RandomPassword()};
    std::unique_ptr<FtpServer> server = FtpServer::StartPyftpdlib(dir.makeFolder("server"), login);
    CurlFtpSession session{{std::chrono::seconds(5), std::chrono::seconds(5)}};
    // Returning true lets a transfer continue; false cancels it.
    TransferProgress goOn = [](std::int64_t, std::int64_t) { return true; };
};

TEST_F(CurlSession, NamesWithControlCharactersAreNeverSentAndTheConnectionStays)
{
    const std::string local = dir.writeFile("site/a.txt", "a");
    ASSERT_TRUE(connect(login.user, login.password));
    // The length is given for the name with a NUL, which would otherwise end the string early and
    // leave a harmless "nul".
    for (const std::string& name :
         Lines{"a\r\nDELE keep.txt", "x\ny", std::string("nul\0", 4), "tab\tx", "del\x7f"}) {
        EXPECT_EQ(ErrorOf(session.deleteFile(name)), SessionError::InvalidName);
        EXPECT_EQ(ErrorOf(session.createDirectory(name)), SessionError::InvalidName);
        EXPECT_EQ(ErrorOf(session.removeDirectory(name)), SessionError::InvalidName);
        EXPECT_EQ(ErrorOf(session.putFile(local, name, goOn)), SessionError::InvalidName);
    }
    // A failure reply is an answer: the same connection carries on.
    const SessionResult<> missing = session.deleteFile("missing.txt");
    // Must hold before error() is read below.
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().error, SessionError::ServerReply);
    ASSERT_TRUE(missing.error().reply.has_value());
    EXPECT_TRUE(missing.error().reply->starts_with("550 ")) << *missing.error().reply;
    EXPECT_TRUE(session.putFile(local, "keep.txt", goOn));
    // Closing sends QUIT, so it has to come before the list of commands is compared.
    session.close();
    // The list is complete: the 20 refused calls, five names with four operations each, left no
    // trace, and the single USER shows that the failure reply did not cause a new login.
    EXPECT_EQ(server->commands(), (Lines{"USER qvn", "PASS ****", "PWD", "FEAT", "DELE missing.txt", "EPSV",
                                         "TYPE I", "STOR keep.txt", "QUIT"}));
}

TEST_F(CurlSession, CredentialsWithControlCharactersEndTheRunBeforeConnecting)
{
    const std::pair<std::string, std::string> cases[] = {
        {"qvn\r\nSITE CHMOD 777 /", login.password},
        {login.user, login.password + "\r\nDELE index.html"},
        {login.user, std::string("pw\0", 3)},
    };
    for (const auto& [user, password] : cases) {
        // A new session for each pair, so that no refusal can stem from the one before. open()
        // still succeeds, as it is connect() that gets the credentials.
        CurlFtpSession fresh({std::chrono::seconds(5), std::chrono::seconds(5)});
        ASSERT_TRUE(fresh.open());
        EXPECT_EQ(ErrorOf(fresh.connect(server->address(), user, password)), SessionError::InvalidName);
    }
    // Not even USER arrived, also where only the password was bad.
    EXPECT_TRUE(server->commands().empty());
}

TEST_F(CurlSession, CancelledOrMissingTransferFailsAndTheNextOneWorks)
{
    const std::string big = dir.writeFile("site/big.bin", std::string(16 << 20, 'b'));
    const std::string small = dir.writeFile("site/small.txt", "s");
    ASSERT_TRUE(connect(login.user, login.password));
    // The callback refuses to go on, which must be reported as a cancellation and not as a failure
    // of the server.
    EXPECT_EQ(ErrorOf(session.putFile(big, "big.bin", [](std::int64_t, std::int64_t) { return false; })),
              SessionError::Cancelled);
    // Here the local file is missing, which has an error of its own, apart from the ServerReply
    // for a name missing on the server.
    EXPECT_EQ(ErrorOf(session.putFile(dir.file("site/gone.txt"), "gone.txt", goOn)),
              SessionError::ItemNotFound);
    // Starts at 0, so the check for 1 below also proves that the callback was called for a file of
    // a single byte.
    std::int64_t lastSent = 0;
    EXPECT_TRUE(session.putFile(small, "small.txt", [&](std::int64_t sent, std::int64_t total) {
        EXPECT_EQ(total, 1);
        lastSent = sent;
        return true;
    }));
    EXPECT_EQ(lastSent, 1);
    session.close();
    EXPECT_EQ(ReadWholeFile(dir.file("server/small.txt")), "s");
}

} // namespace
} // namespace qvn::test
