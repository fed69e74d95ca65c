/*
 * Runs the file functions against real files in a temporary folder and compares their answers with
 * values set through POSIX calls or read back with test helpers. Existence, size, times and
 * deletion go by path; opening gives a handle that reads, writes and facts then work on until
 * FileClose. Paths may use the stored form, with "\" as a separator, as well as "/". Failures come
 * back as false, kInvalidHandle or an errno value, and out values given to failed size and time
 * queries must stay as they were.
 */
#include "platform/file_ops.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvn {
namespace {

// truncate extends the empty file without writing data, so a 5 GB file takes next to no room where
// the file system supports holes. A failed truncate is reported, but the path is still returned.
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
    // A trailing "/" asks for a folder: it is accepted after sub and makes page.htm neither a file
    // nor a folder.
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.isFile) << c.path;
        EXPECT_EQ(FolderExists(c.path), c.isFolder) << c.path;
    }
}

TEST(FileOpsTest, SizesBeyondFourGigabytesComeWhole)
{
    test::TempDir dir;
    // 5000000000 cut to 32 bits would come back as 705032704, 0xFFFFFFFF is the largest unsigned
    // 32-bit value and 0x80000000 turns negative when taken as signed.
    const off_t sizes[] = {5000000000, 0xFFFFFFFF, 0x80000000, 0};
    for (const off_t size : sizes) {
        const std::string path = MakeSparseFile(dir, "size" + std::to_string(size), size);
        // 7 is none of the sizes, so a call that returns true without storing anything is noticed.
        std::int64_t got = 7;
        EXPECT_TRUE(FileSizeByName(path, got)) << size;
        EXPECT_EQ(got, size);

        const FileHandle handle = FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting);
        got = 7;
        EXPECT_TRUE(FileSizeByHandle(handle, got));
        EXPECT_EQ(got, size);
        FileClose(handle);
    }
}

TEST(FileOpsTest, FailedQueriesLeaveTheOutValuesAlone)
{
    test::TempDir dir;
    std::int64_t size = 1;
    EXPECT_FALSE(FileSizeByName(dir.file("missing"), size));
    EXPECT_FALSE(FileSizeByName("", size));
    EXPECT_FALSE(FileSizeByHandle(kInvalidHandle, size));
    EXPECT_EQ(size, 1);
    FileTimes times{1, 2, 3};
    EXPECT_FALSE(FileTimesGet(dir.file("missing"), times));
    EXPECT_EQ(std::vector<std::int64_t>({times.creation, times.access, times.write}),
              (std::vector<std::int64_t>{1, 2, 3}));

    for (const std::string& path : {dir.file("missing"), std::string()}) {
        const auto read = FileReadAll(path);
        ASSERT_FALSE(read.has_value()) << path;
        EXPECT_EQ(read.error(), ENOENT) << path;
    }
}

TEST(FileOpsTest, WholeFileReadsKeepToTheirLimit)
{
    test::TempDir dir;
    const std::string path = dir.writeFile("ten.txt", "0123456789");
    EXPECT_EQ(FileReadAll(path).value_or("failed"), "0123456789");
    // The limit is inclusive: ten bytes pass at 10, and at 9 the read fails as a whole instead of
    // returning the first nine.
    EXPECT_EQ(FileReadAll(path, 10).value_or("failed"), "0123456789");
    const auto tooLarge = FileReadAll(path, 9);
    ASSERT_FALSE(tooLarge.has_value());
    EXPECT_EQ(tooLarge.error(), EFBIG);
    const auto folder = FileReadAll(dir.path());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), EISDIR);
}

TEST(FileOpsTest, WriteTimeIsAFileTimeWithTheNanoseconds)
{
    test::TempDir dir;
    const std::string path = dir.writeFile("logo.gif", "GIF");
    // 2003-07-14 16:05:09.1234567 UTC; the whole seconds are 29575713:2999117952 as a FILETIME.
    const timespec times[2] = {{1058198709, 0}, {1058198709, 123456789}};
    // utimensat takes the access time first and the write time second, so only the write time gets
    // the fraction.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    FileTimes got;
    ASSERT_TRUE(FileTimesGet(path, got));
    const std::int64_t wholeSeconds = (std::int64_t{29575713} << 32) | 2999117952;
    // A FILETIME counts steps of 100 ns, so 123456789 ns adds 1234567 and the last 89 ns are
    // dropped.
    EXPECT_EQ(got.write, wholeSeconds + 1234567);
    EXPECT_EQ(got.access, wholeSeconds);
    EXPECT_GT(got.creation, wholeSeconds); // the status change happened just now

    const FileHandle handle = FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting);
    FileFacts facts;
    EXPECT_TRUE(FileFactsByHandle(handle, facts));
    EXPECT_EQ(facts.writeTime, wholeSeconds + 1234567);
    EXPECT_EQ(facts.size, 3);
    EXPECT_FALSE(facts.folder);
    FileClose(handle);
    EXPECT_FALSE(FileFactsByHandle(kInvalidHandle, facts));

    const FileHandle folder = FileOpen(dir.path(), FileAccess::Read, FileDisposition::OpenExisting);
    ASSERT_TRUE(FileFactsByHandle(folder, facts));
    EXPECT_TRUE(facts.folder);
    EXPECT_EQ(facts.size, 0) << "a folder has no content size";
    FileClose(folder);
}

TEST(FileOpsTest, OpenReadWriteAndAppend)
{
    test::TempDir dir;
    const std::string path = dir.file("log.txt");
    EXPECT_EQ(FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting), kInvalidHandle);
    EXPECT_EQ(FileOpen("", FileAccess::Write, FileDisposition::CreateAlways), kInvalidHandle);

    // An ASSERT inside the lambda leaves the lambda only, so a failed open skips this write but
    // not the rest of the test.
    const auto write = [&](FileAccess access, FileDisposition disposition, const std::string& text) {
        const FileHandle handle = FileOpen(path, access, disposition);
        ASSERT_NE(handle, kInvalidHandle);
        EXPECT_TRUE(FileWriteAll(handle, text.data(), text.size()));
        FileClose(handle);
    };
    write(FileAccess::Write, FileDisposition::CreateAlways, "first line\n");
    write(FileAccess::Append, FileDisposition::OpenAlways, "second\n");
    EXPECT_EQ(test::ReadWholeFile(path), "first line\nsecond\n");
    // OpenAlways keeps the contents and Write starts at offset 0, so five bytes change and the
    // rest stays; CreateAlways empties the file first.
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
    // sub is empty by now, so it is refused for being a folder and not for what it holds.
    EXPECT_FALSE(FileDelete(dir.file("sub")));
    EXPECT_FALSE(FileDelete(""));
    // Every "\" is a separator at the disk, so a POSIX name that holds one cannot be reached.
    EXPECT_FALSE(FileDelete(file));
    EXPECT_TRUE(std::filesystem::exists(file));
}

} // namespace
} // namespace qvn
