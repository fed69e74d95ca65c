/*
 * Checks the program's version, error texts and own folder, with the error texts compared against
 * strerror from eight threads at once.
 */
#include "platform/file_ops.h"
#include "platform/system_info.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace qvn {
namespace {

TEST(SystemInfoTest, VersionComesFromTheBuild)
{
    InitSystemInfo();
    EXPECT_EQ(ProgramVersion(), "7.0.11");
}

// The same words as strerror, from any number of threads at once, each its own.
TEST(SystemInfoTest, SystemErrorTextOnManyThreads)
{
    const std::vector<int> errors = {ENOENT, EACCES, ENOSPC, EEXIST, 9999};
    std::vector<std::string> expected;
    // strerror may reuse one buffer, so its words are copied before the threads start; 9999 is
    // beyond the named errors and covers the unknown-error text.
    for (const int error : errors)
        expected.push_back(std::strerror(error));
    // All eight lists exist before a thread starts, so the references stay valid and each thread
    // appends only to its own.
    std::vector<std::vector<std::string>> seen(8);
    std::vector<std::thread> threads;
    for (auto& words : seen)
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round)
                for (const int error : errors)
                    words.push_back(SystemErrorText(error));
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& words : seen)
        for (std::size_t i = 0; i < words.size(); ++i)
            ASSERT_EQ(words[i], expected[i % errors.size()]);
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
