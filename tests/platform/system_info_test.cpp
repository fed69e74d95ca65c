#include "platform/file_ops.h"
#include "platform/system_info.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(SystemInfoTest, VersionComesFromTheBuild)
{
    InitSystemInfo();
    EXPECT_EQ(ProgramVersion(), "7.0.11");
}

TEST(SystemInfoTest, ProgramFolderHoldsTheRunningExecutable)
{
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(FileExists(folder + "test_platform"));
}

} // namespace
} // namespace qvn
