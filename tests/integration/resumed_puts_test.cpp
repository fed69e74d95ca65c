// A put cut off half way goes on from the bytes the server holds of it, and only the rest crosses
// the line: counted at the tests' cutting proxy, against every kind of server the tests run.
#include "publish/curl_ftp_session.h"
#include "publish/curl_sftp_session.h"
#include "support/cutting_proxy.h"
#include "support/ftp_servers.h"
#include "support/ssh_servers.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <thread>

namespace qvn::test {
namespace {

constexpr FtpTimeouts kShort{std::chrono::seconds(5), std::chrono::seconds(5)};
constexpr long long kSize = 8 << 20;

std::string RandomBytes(long long size)
{
    std::mt19937_64 generator(24);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// The server's session of a cut connection goes on writing what reached it for a moment after the
// cut; a busy machine can let the next connection look before that. Waits until the file on disk
// has `bytes` (or five seconds have passed).
void WaitForServerToHold(const std::string& path, std::uintmax_t bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::error_code error;
    while (std::filesystem::file_size(path, error) != bytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The last byte count the progress saw, of the whole file.
struct Progress {
    TransferProgress report()
    {
        return [this](std::int64_t sent, std::int64_t total) {
            lastSent = sent;
            lastTotal = total;
            return true;
        };
    }
    std::int64_t lastSent = -1;
    std::int64_t lastTotal = -1;
};

using StartFtp =
    std::function<std::unique_ptr<FtpServer>(const std::string& root, const FtpLogin&, std::string&)>;

struct FtpPeer {
    std::string name;
    StartFtp start;
    bool appends = true; // proftpd refuses APPE and REST for uploads unless AllowStoreRestart is on
};

class ResumedFtpPut : public testing::TestWithParam<FtpPeer> {};

// Cut at 60 %, the next connection finds what the server kept and appends the rest; the file then
// equals the local one, and a put after the resumed one replaces its file again.
TEST_P(ResumedFtpPut, CutAtSixtyPercentTheNextConnectionSendsOnlyTheRest)
{
    TempDir dir;
    const FtpLogin login{"qvn", RandomPassword()};
    const std::string content = RandomBytes(kSize);
    const std::string local = dir.writeFile("site/big.bin", content);
    const std::string small = dir.writeFile("site/small.txt", "small");
    std::string whyNot;
    const auto server = GetParam().start(dir.makeFolder("server"), login, whyNot);
    if (!server)
        GTEST_SKIP() << GetParam().name << " left out: " << whyNot;
    ProxyCuts cuts;
    cuts.cutUploadAfter = {{"big.bin.part", kSize * 60 / 100}};
    const auto proxy = CuttingProxy::Start(server->port(), cuts);

    CurlFtpSession first(kShort);
    ASSERT_TRUE(first.open() && first.connect(proxy->address(), login.user, login.password));
    Progress unused;
    EXPECT_FALSE(first.putFile(local, "big.bin.part", unused.report()));
    first.close();
    WaitForServerToHold(dir.file("server/big.bin.part"), kSize * 60 / 100);

    CurlFtpSession second(kShort);
    ASSERT_TRUE(second.open() && second.connect(proxy->address(), login.user, login.password));
    ASSERT_TRUE(second.offersResume());
    const SessionResult<std::int64_t> held = second.size("big.bin.part");
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, kSize * 60 / 100) << "the server keeps every byte that reached it";
    Progress progress;
    const SessionResult<> resumed = second.resumeFile(local, "big.bin.part", *held, progress.report());
    if (!GetParam().appends) {
        // A refusal is the server's answer on a working connection: the whole file can go next.
        ASSERT_FALSE(resumed);
        EXPECT_EQ(resumed.error().error, SessionError::ServerReply);
        EXPECT_TRUE(resumed.error().reply.value_or("").starts_with("451 "))
            << resumed.error().reply.value_or("");
        EXPECT_TRUE(second.putFile(local, "big.bin.part", progress.report()));
        EXPECT_EQ(ReadWholeFile(dir.file("server/big.bin.part")), content);
        return;
    }
    ASSERT_TRUE(resumed) << resumed.error().reply.value_or("no reply");
    EXPECT_EQ(progress.lastSent, kSize);
    EXPECT_EQ(progress.lastTotal, kSize);
    EXPECT_EQ(ReadWholeFile(dir.file("server/big.bin.part")), content);
    EXPECT_TRUE(second.putFile(small, "big.bin.part", unused.report()));
    second.close();
    EXPECT_EQ(ReadWholeFile(dir.file("server/big.bin.part")), "small") << "a put after a resume replaces";

    const std::vector<ProxiedUpload> uploads = proxy->uploads(3);
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_TRUE(uploads[0].cut);
    EXPECT_EQ(uploads[1].command, "APPE big.bin.part");
    EXPECT_EQ(uploads[1].bytes, kSize - *held);
    EXPECT_LE(uploads[1].bytes, kSize * 45 / 100);
    EXPECT_EQ(uploads[2].command, "STOR big.bin.part");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ResumedFtpPut,
    testing::Values(FtpPeer{"pyftpdlib", [](const std::string& root, const FtpLogin& login,
                                            std::string&) { return FtpServer::StartPyftpdlib(root, login); }},
                    FtpPeer{"vsftpd", &FtpServer::StartVsftpd},
                    FtpPeer{"proftpd",
                            [](const std::string& root, const FtpLogin& login, std::string& whyNot) {
                                return FtpServer::StartProftpd(root, login, nullptr, whyNot);
                            },
                            false}),
    [](const auto& peer) { return peer.param.name; });

// Over SFTP the rest is written from the offset: the second connection carries the rest of the
// file and the protocol around it, nothing more.
TEST(ResumedSftpPut, WritesTheRestFromTheOffset)
{
    TempDir dir;
    const std::string content = RandomBytes(kSize);
    const std::string local = dir.writeFile("site/big.bin", content);
    const std::string firstPart = dir.writeFile("site/part.bin", content.substr(0, kSize * 60 / 100));
    const std::string small = dir.writeFile("site/small.txt", "small");
    const SshKeyPair clientKey = MakeSshKeyPair(dir, "client_ed25519");
    for (const bool openssh : {true, false}) {
        SCOPED_TRACE(openssh ? "sshd" : "asyncssh");
        std::string whyNot;
        std::unique_ptr<SshServer> server =
            openssh ? SshServer::StartOpenSsh(dir.makeFolder("sshd"), clientKey.publicKey, whyNot)
                    : SshServer::StartAsyncssh(dir.makeFolder("asyncssh"),
                                               {"qvn", RandomPassword(), clientKey.publicKey});
        if (!server) {
            std::cout << "sshd left out: " << whyNot << "\n";
            continue;
        }
        ProxyCuts cuts;
        cuts.ftp = false;
        const auto proxy = CuttingProxy::Start(server->port(), cuts);
        SftpSecurity security;
        security.knownHostsFile =
            dir.writeFile("known_hosts",
                          "[127.0.0.1]:" + std::to_string(proxy->port()) + " " +
                              server->knownHostsLine().substr(server->knownHostsLine().find(' ') + 1) + "\n");
        security.privateKeyFile = clientKey.privateKeyFile;
        Progress progress;
        {
            CurlSftpSession first(security, kShort);
            ASSERT_TRUE(first.open() && first.connect(proxy->address(), server->login().user, ""));
            ASSERT_TRUE(first.putFile(firstPart, "big.bin.part", progress.report()));
        }
        CurlSftpSession second(security, kShort);
        ASSERT_TRUE(second.open() && second.connect(proxy->address(), server->login().user, ""));
        const SessionResult<std::int64_t> held = second.size("big.bin.part");
        ASSERT_TRUE(held);
        ASSERT_EQ(*held, kSize * 60 / 100);
        ASSERT_TRUE(second.resumeFile(local, "big.bin.part", *held, progress.report()));
        EXPECT_EQ(progress.lastSent, kSize);
        const std::string served = openssh ? dir.file("sshd") : dir.file("asyncssh");
        EXPECT_EQ(ReadWholeFile(served + "/big.bin.part"), content);
        ASSERT_TRUE(second.putFile(small, "big.bin.part", progress.report()))
            << "a put after a resume replaces";
        second.close();
        EXPECT_EQ(ReadWholeFile(served + "/big.bin.part"), "small");
        const std::vector<long long> carried = proxy->connectionBytes(2);
        ASSERT_EQ(carried.size(), 2u);
        EXPECT_GE(carried[1], kSize * 40 / 100);
        EXPECT_LE(carried[1], kSize * 45 / 100);
    }
}

} // namespace
} // namespace qvn::test
