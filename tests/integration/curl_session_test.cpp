// The libcurl session on its own against pyftpdlib: what reaches the control connection.
#include "publish/curl_ftp_session.h"
#include "support/ftp_servers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;

class CurlSession : public testing::Test {
  protected:
    bool connect(const std::string& user, const std::string& password)
    {
        return session.open() && session.connect(server->address(), user, password);
    }

    TempDir dir;
    FtpLogin login{"qvn", RandomPassword()};
    std::unique_ptr<FtpServer> server = FtpServer::StartPyftpdlib(dir.makeFolder("server"), login);
    CurlFtpSession session{{std::chrono::seconds(5), std::chrono::seconds(5)}};
    TransferProgress goOn = [](std::int64_t, std::int64_t) { return true; };
};

TEST_F(CurlSession, NamesWithControlCharactersAreNeverSentAndTheConnectionStays)
{
    const std::string local = dir.writeFile("site/a.txt", "a");
    ASSERT_TRUE(connect(login.user, login.password));
    for (const std::string& name :
         Lines{"a\r\nDELE keep.txt", "x\ny", std::string("nul\0", 4), "tab\tx", "del\x7f"}) {
        EXPECT_FALSE(session.deleteFile(name));
        EXPECT_EQ(session.lastError(), 12005);
        EXPECT_FALSE(session.createDirectory(name));
        EXPECT_EQ(session.lastError(), 12005);
        EXPECT_FALSE(session.removeDirectory(name));
        EXPECT_EQ(session.lastError(), 12005);
        EXPECT_FALSE(session.putFile(local, name, goOn));
        EXPECT_EQ(session.lastError(), 12005);
    }
    // A failure reply is an answer: the same connection carries on.
    EXPECT_FALSE(session.deleteFile("missing.txt"));
    EXPECT_EQ(session.lastError(), 12003);
    ASSERT_TRUE(session.lastResponse().has_value());
    EXPECT_TRUE(session.lastResponse()->starts_with("550 ")) << *session.lastResponse();
    EXPECT_TRUE(session.putFile(local, "keep.txt", goOn));
    session.close();
    EXPECT_EQ(server->commands(), (Lines{"USER qvn", "PASS ****", "PWD", "DELE missing.txt", "EPSV", "TYPE I",
                                         "STOR keep.txt", "QUIT"}));
}

TEST_F(CurlSession, CredentialsWithControlCharactersEndTheRunBeforeConnecting)
{
    const std::pair<std::string, std::string> cases[] = {
        {"qvn\r\nSITE CHMOD 777 /", login.password},
        {login.user, login.password + "\r\nDELE index.html"},
        {login.user, std::string("pw\0", 3)},
    };
    for (const auto& [user, password] : cases) {
        CurlFtpSession fresh({std::chrono::seconds(5), std::chrono::seconds(5)});
        ASSERT_TRUE(fresh.open());
        EXPECT_FALSE(fresh.connect(server->address(), user, password));
        EXPECT_EQ(fresh.lastError(), 12005);
    }
    EXPECT_TRUE(server->commands().empty());
}

TEST_F(CurlSession, CancelledOrMissingTransferFailsAndTheNextOneWorks)
{
    const std::string big = dir.writeFile("site/big.bin", std::string(16 << 20, 'b'));
    const std::string small = dir.writeFile("site/small.txt", "s");
    ASSERT_TRUE(connect(login.user, login.password));
    EXPECT_FALSE(session.putFile(big, "big.bin", [](std::int64_t, std::int64_t) { return false; }));
    EXPECT_EQ(session.lastError(), 12017);
    EXPECT_FALSE(session.putFile(dir.file("site/gone.txt"), "gone.txt", goOn));
    EXPECT_EQ(session.lastError(), 12028);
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
