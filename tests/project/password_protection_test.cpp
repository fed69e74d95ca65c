/*
 * Tests how a password is sealed for storage and opened again with a key file in the user's
 * configuration folder. Each test points XDG_CONFIG_HOME at a temporary folder, so the key is made
 * there by the first sealing and is gone with the folder. A sealed value has to open to the same
 * text, a damaged one has to leave the output alone, and a key that others could write has to be
 * refused in both directions.
 */
#include "project/password_protection.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <tuple>

namespace qvn {
namespace {

struct PasswordProtection : testing::Test {
    // The folder member is constructed before this body runs, so its path already exists when the
    // variable is set.
    PasswordProtection() { setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }
    ~PasswordProtection() override { unsetenv("XDG_CONFIG_HOME"); }
    test::TempDir config;
};

mode_t ModeOf(const std::string& path)
{
    // The mask keeps the permission bits with set-user-id, set-group-id and sticky, and drops the
    // file type that st_mode also holds.
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The stored form of password; the test fails with the reason where it cannot be made.
std::string Protected(const std::string& password)
{
    const WithReason<std::string> stored = ProtectPassword(password);
    EXPECT_TRUE(stored) << stored.error();
    return stored.value_or("not protected");
}

TEST_F(PasswordProtection, SealsWithAPrivateKeyMadeOnFirstUse)
{
    const std::string folder = config.path() + "/quorvane";
    EXPECT_EQ(PasswordKeyPath(), folder + "/password.key");
    const std::string first = Protected("s3cret");
    const std::string second = Protected("s3cret");
    EXPECT_TRUE(IsProtectedPassword(first));
    EXPECT_NE(first, second); // a fresh nonce each time
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(PasswordKeyPath()), 0600u);
    EXPECT_EQ(std::filesystem::file_size(PasswordKeyPath()), 32u);

    std::string opened;
    ASSERT_TRUE(UnprotectPassword(first, opened));
    EXPECT_EQ(opened, "s3cret");
    ASSERT_TRUE(UnprotectPassword(second, opened));
    EXPECT_EQ(opened, "s3cret");
}

TEST_F(PasswordProtection, PlainAndEmptyValuesPassThrough)
{
    EXPECT_EQ(Protected(""), "");
    EXPECT_FALSE(std::filesystem::exists(PasswordKeyPath())); // no key needed for no password

    std::string opened;
    // Text without the "qvn1:" mark is taken as a plain password and returned as it is.
    ASSERT_TRUE(UnprotectPassword("plain value", opened));
    EXPECT_EQ(opened, "plain value");
}

TEST_F(PasswordProtection, DamagedOrForeignValuesDoNotOpen)
{
    const std::string stored = Protected("s3cret");
    std::string flipped = stored;
    // Replaces one character near the end with one that surely differs: 'A' becomes 'B', and
    // anything else becomes 'A'.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    for (const std::string& value : {flipped, std::string("qvn1:"), std::string("qvn1:not base64!"),
                                     stored.substr(0, stored.size() - 8)}) {
        std::string opened = "untouched";
        EXPECT_FALSE(UnprotectPassword(value, opened)) << value;
        EXPECT_EQ(opened, "untouched");
    }
}

// As ssh does with its keys: whoever could replace the key could read every password sealed with it.
TEST_F(PasswordProtection, KeyOrFolderThatOthersCanWriteIsRefusedWithTheReason)
{
    // Sealing first makes both the folder and the key, which the loop then needs for its chmod
    // calls.
    const std::string sealed = Protected("s3cret");
    const std::string folder = config.path() + "/quorvane";
    for (const auto& [path, mode, what] :
         {std::tuple{folder, 0777, "folder"}, {PasswordKeyPath(), 0620, "file"}}) {
        SCOPED_TRACE(path);
        const mode_t before = ModeOf(path);
        ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
        const WithReason<std::string> again = ProtectPassword("s3cret");
        ASSERT_FALSE(again);
        const std::string& reason = again.error();
        EXPECT_NE(reason.find(std::string("the key ") + what + " can be written by group or others"),
                  std::string::npos)
            << reason;
        std::string opened;
        EXPECT_FALSE(UnprotectPassword(sealed, opened));
        EXPECT_EQ(opened, "");
        // Restoring the mode leaves the next round with only its own fault, and lets the last
        // check open the value again.
        ASSERT_EQ(chmod(path.c_str(), before), 0);
    }
    std::string opened;
    EXPECT_TRUE(UnprotectPassword(sealed, opened));
}

TEST_F(PasswordProtection, AProcessHoldingAPasswordCannotBeDumped)
{
    std::string opened;
    ASSERT_TRUE(UnprotectPassword("plain value", opened));
    // Opening even a plain value switches dumping off for the whole process.
    EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);
}

} // namespace
} // namespace qvn
