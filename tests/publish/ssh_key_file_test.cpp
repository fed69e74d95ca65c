// What the key check reads from a private key file that ssh-keygen wrote, and the base64 beneath
// it and the known hosts.
#include "publish/base64.h"
#include "publish/ssh_key_file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::test {
namespace {

TEST(SshKeyFile, TypeAndPassphraseOfEachKindOfKey)
{
    if (::access("/usr/bin/ssh-keygen", X_OK) != 0)
        GTEST_SKIP() << "ssh-keygen is not installed";
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* type;
        bool encrypted;
    } cases[] = {
        {"ed25519", {"-t", "ed25519", "-N", ""}, "ssh-ed25519", false},
        {"ed25519-locked", {"-t", "ed25519", "-N", "secret words"}, "ssh-ed25519", true},
        {"rsa", {"-t", "rsa", "-b", "2048", "-N", ""}, "ssh-rsa", false},
        {"ecdsa", {"-t", "ecdsa", "-N", ""}, "ecdsa-sha2-nistp256", false},
        {"rsa-pem", {"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", ""}, "ssh-rsa", false},
        {"rsa-pem-locked", {"-t", "rsa", "-b", "2048", "-m", "PEM", "-N", "secret"}, "ssh-rsa", true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        std::vector<std::string> arguments{"/usr/bin/ssh-keygen"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"-q", "-C", "", "-f", path});
        ASSERT_EQ(test::Run(arguments, "", dir.file("keygen-errors")).exitCode, 0) << c.name;
        const SshKeyFile key = ReadSshKeyFile(path);
        EXPECT_EQ(key.refusal, "") << c.name;
        EXPECT_EQ(key.type, c.type) << c.name;
        EXPECT_EQ(key.encrypted, c.encrypted) << c.name;
    }
}

TEST(SshKeyFile, ABrokenOrForeignFileHasNoTypeAndAnOpenOneIsRefused)
{
    TempDir dir;
    const struct {
        const char* text;
    } cases[] = {
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nnot base64 at all!\n-----END OPENSSH PRIVATE KEY-----\n"},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\n-----END OPENSSH PRIVATE KEY-----\n"},
        {"just some text"},
        {""},
    };
    for (const auto& c : cases) {
        const std::string path = dir.writeFile("key", c.text);
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        const SshKeyFile key = ReadSshKeyFile(path);
        EXPECT_EQ(key.type, "") << c.text;
        EXPECT_FALSE(key.encrypted) << c.text;
    }
    const std::string open = dir.writeFile("open", "");
    ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
    EXPECT_NE(ReadSshKeyFile(open).refusal.find("chmod 600 " + open), std::string::npos);
}

TEST(Base64, BothWaysWithPaddingLineBreaksAndDamage)
{
    const struct {
        const char* bytes;
        const char* text;
    } pairs[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(Base64Text(pair.bytes), pair.text);
        EXPECT_EQ(Base64Bytes(pair.text), pair.bytes);
    }
    const std::string zeros(5, '\0');
    EXPECT_EQ(Base64Bytes(Base64Text(zeros)), zeros);
    EXPECT_EQ(Base64Bytes("Zm9v\r\nYmFy\n"), "foobar") << "a key file's lines";
    EXPECT_EQ(Base64Bytes(" Zm9v\tYmE=\n"), "fooba");
    for (const char* damaged : {"Zm9", "Zm9v!mFy", "Z===", "Zm9vY"})
        EXPECT_EQ(Base64Bytes(damaged), "") << damaged;
}

} // namespace
} // namespace qvn::test
