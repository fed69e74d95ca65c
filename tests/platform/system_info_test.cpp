#include "platform/file_ops.h"
#include "platform/system_info.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

// Puts the NT flag back for the tests that follow.
struct WindowsNTFlag {
    explicit WindowsNTFlag(bool value) { SetWindowsNTForTesting(value); }
    ~WindowsNTFlag() { SetWindowsNTForTesting(false); }
};

TEST(SystemInfoTest, VersionComesFromTheBuildAndThePlatformIsNotWindows)
{
    InitSystemInfo();
    EXPECT_EQ(ProgramVersion(), "7.0.11");
    EXPECT_FALSE(IsWindowsNT());
    EXPECT_EQ(WindowsVersion(), 0);
}

TEST(SystemInfoTest, ProgramFolderHoldsTheRunningExecutable)
{
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(FileExists(folder + "test_platform"));
}

TEST(LongPathTest, NTFamilyGetsThePrefixAndLosesItAgain)
{
    struct Case {
        std::string plain, longForm;
    };
    const Case cases[] = {
        {"C:\\web\\a.htm", "\\\\?\\C:\\web\\a.htm"},
        {"\\\\srv\\share\\a", "\\\\?\\UNC\\srv\\share\\a"},
        {"relative\\a", "\\\\?\\relative\\a"},
    };
    const WindowsNTFlag nt(true);
    for (const auto& c : cases) {
        EXPECT_EQ(ToLongPath(c.plain), c.longForm) << c.plain;
        EXPECT_EQ(ToPlainPath(c.longForm), c.plain) << c.longForm;
        EXPECT_EQ(ToLongPath(c.longForm), c.longForm) << "already long: " << c.longForm;
    }
    EXPECT_EQ(ToLongPath(""), "");
    EXPECT_EQ(ToPlainPath(""), "");
    EXPECT_EQ(ToPlainPath("C:\\x"), "C:\\x");
}

TEST(LongPathTest, OtherSystemsLeaveEveryPathAlone)
{
    const WindowsNTFlag notNt(false);
    for (const std::string path :
         {"C:\\web\\a.htm", "\\\\srv\\share\\a", "\\\\?\\C:\\x", "\\\\?\\UNC\\srv\\x"}) {
        EXPECT_EQ(ToLongPath(path), path);
        EXPECT_EQ(ToPlainPath(path), path);
    }
}

} // namespace
} // namespace qvn
