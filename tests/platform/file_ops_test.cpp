#include "platform/file_ops.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {
namespace {

std::int64_t Joined(std::int32_t low, std::int32_t high)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                     static_cast<std::uint32_t>(low));
}

std::string MakeSparseFile(const test::TempDir& dir, const std::string& name, off_t size)
{
    const std::string path = dir.writeFile(name, "");
    EXPECT_EQ(::truncate(path.c_str(), size), 0);
    return path;
}

TEST(FileOpsTest, ExistenceOfFilesAndFolders)
{
    test::TempDir dir;
    const std::string file = dir.writeFile("sub/page.htm", "x");
    const std::string folder = dir.file("sub");
    struct Case {
        std::string path;
        bool isFile, isFolder;
    };
    const Case cases[] = {
        {file, true, false},
        {folder, false, true},
        {folder + "/", false, true},
        {dir.path() + "\\sub\\page.htm", true, false}, // stored form with "\" between the parts
        {dir.path() + "\\sub", false, true},
        {file + "/", false, false},
        {dir.file("missing"), false, false},
        {"", false, false},
        {"/", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.isFile) << c.path;
        EXPECT_EQ(FolderExists(c.path), c.isFolder) << c.path;
    }
    EXPECT_EQ(FileAttributesGet(folder), kAttributeDirectory);
    EXPECT_EQ(FileAttributesGet(file), kAttributeNormal);
    EXPECT_EQ(FileAttributesGet(dir.file("missing")), -1);
    EXPECT_EQ(FileAttributesGet(""), -1);
}

TEST(FileOpsTest, SizesBeyondFourGigabytesComeInTwoHalves)
{
    test::TempDir dir;
    struct Case {
        off_t size;
        std::int32_t low, high;
    };
    const Case cases[] = {
        {5000000000, 705032704, 1},
        {0xFFFFFFFF, -1, 0}, // a real size, not the failure value
        {0x80000000, std::numeric_limits<std::int32_t>::min(), 0},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = MakeSparseFile(dir, "size" + std::to_string(c.size), c.size);
        std::int32_t low = 7, high = 7;
        EXPECT_TRUE(FileSizeByName(path, low, high)) << c.size;
        EXPECT_EQ(low, c.low) << c.size;
        EXPECT_EQ(high, c.high) << c.size;

        const FileHandle handle = FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting);
        low = high = 7;
        EXPECT_TRUE(FileSizeByHandle(handle, low, high));
        EXPECT_EQ(Joined(low, high), static_cast<std::int64_t>(c.size));
        FileClose(handle);
    }
}

TEST(FileOpsTest, FailedQueriesLeaveTheOutValuesAlone)
{
    test::TempDir dir;
    std::int32_t values[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(FileSizeByName(dir.file("missing"), values[0], values[1]));
    EXPECT_FALSE(FileSizeByName("", values[0], values[1]));
    EXPECT_FALSE(FileSizeByHandle(kInvalidHandle, values[0], values[1]));
    EXPECT_FALSE(
        FileTimesGet(dir.file("missing"), values[0], values[1], values[2], values[3], values[4], values[5]));
    EXPECT_EQ(std::vector<std::int32_t>(values, values + 6), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));

    std::string content = "kept";
    EXPECT_FALSE(FileReadAll(dir.file("missing"), content));
    EXPECT_EQ(content, "kept");
}

TEST(FileOpsTest, WriteTimeIsAFileTimeWithTheNanoseconds)
{
    test::TempDir dir;
    const std::string path = dir.writeFile("logo.gif", "GIF");
    // 2003-07-14 16:05:09.1234567 UTC; the whole seconds are 29575713:2999117952 as a FILETIME.
    const timespec times[2] = {{1058198709, 0}, {1058198709, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    std::int32_t cL = 0, cH = 0, aL = 0, aH = 0, wL = 0, wH = 0;
    ASSERT_TRUE(FileTimesGet(path, cL, cH, aL, aH, wL, wH));
    const std::int64_t wholeSeconds = (std::int64_t{29575713} << 32) | 2999117952;
    EXPECT_EQ(Joined(wL, wH), wholeSeconds + 1234567);
    EXPECT_EQ(Joined(aL, aH), wholeSeconds);
    EXPECT_GT(Joined(cL, cH), wholeSeconds); // the status change happened just now

    const FileHandle handle = FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting);
    FileFacts facts;
    EXPECT_TRUE(FileFactsByHandle(handle, facts));
    EXPECT_EQ(Joined(facts.writeL, facts.writeH), wholeSeconds + 1234567);
    EXPECT_EQ(Joined(facts.sizeL, facts.sizeH), 3);
    EXPECT_EQ(facts.attributes, kAttributeNormal);
    FileClose(handle);
    EXPECT_FALSE(FileFactsByHandle(kInvalidHandle, facts));
}

TEST(FileOpsTest, OpenReadWriteAndAppend)
{
    test::TempDir dir;
    const std::string path = dir.file("log.txt");
    EXPECT_EQ(FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting), kInvalidHandle);
    EXPECT_EQ(FileOpen("", FileAccess::Write, FileDisposition::CreateAlways), kInvalidHandle);

    const auto write = [&](FileAccess access, FileDisposition disposition, const std::string& text) {
        const FileHandle handle = FileOpen(path, access, disposition);
        ASSERT_NE(handle, kInvalidHandle);
        EXPECT_TRUE(FileWriteAll(handle, text.data(), text.size()));
        FileClose(handle);
    };
    write(FileAccess::Write, FileDisposition::CreateAlways, "first line\n");
    write(FileAccess::Append, FileDisposition::OpenAlways, "second\n");
    EXPECT_EQ(test::ReadWholeFile(path), "first line\nsecond\n");
    write(FileAccess::Write, FileDisposition::OpenAlways, "FIRST");
    EXPECT_EQ(test::ReadWholeFile(path), "FIRST line\nsecond\n");
    write(FileAccess::Write, FileDisposition::CreateAlways, "new");
    EXPECT_EQ(test::ReadWholeFile(path), "new");

    const FileHandle handle = FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting);
    char buffer[8];
    EXPECT_EQ(FileRead(handle, buffer, sizeof buffer), 3);
    EXPECT_EQ(FileRead(handle, buffer, sizeof buffer), 0);
    FileClose(handle);
}

TEST(FileOpsTest, DeleteRemovesFilesOnly)
{
    test::TempDir dir;
    const std::string file = dir.writeFile("a\\b.txt", "x"); // a name with a backslash on the disk
    const std::string path = dir.writeFile("sub/page.htm", "x");
    EXPECT_TRUE(FileDelete(dir.path() + "\\sub\\page.htm"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(FileDelete(path));
    EXPECT_FALSE(FileDelete(dir.file("sub")));
    EXPECT_FALSE(FileDelete(""));
    // Every "\" is a separator at the disk, so a POSIX name that holds one cannot be reached.
    EXPECT_FALSE(FileDelete(file));
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(FileOpsTest, CurrentFolderRoundTrip)
{
    test::TempDir dir;
    dir.makeFolder("site");
    const std::string before = CurrentFolderGet();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), '/');

    const std::string real = std::filesystem::canonical(dir.path()).string();
    EXPECT_TRUE(CurrentFolderSet(real));
    EXPECT_EQ(CurrentFolderGet(), real + "/");
    EXPECT_TRUE(CurrentFolderSet(real + "\\site"));
    EXPECT_EQ(CurrentFolderGet(), real + "/site/");
    EXPECT_TRUE(CurrentFolderSet("/"));
    EXPECT_EQ(CurrentFolderGet(), "/");

    EXPECT_FALSE(CurrentFolderSet(dir.file("missing")));
    EXPECT_FALSE(CurrentFolderSet(dir.writeFile("file", "x")));
    EXPECT_FALSE(CurrentFolderSet(""));
    EXPECT_EQ(CurrentFolderGet(), "/");
    EXPECT_TRUE(CurrentFolderSet(before));
}

} // namespace
} // namespace qvn
