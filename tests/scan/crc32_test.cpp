/*
 * Checks the running CRC-32, the checksum of a whole file read through an open handle, and the
 * reading of a last write time. Expected checksums come from a slow bitwise calculation kept here
 * or from fixed values, so an error in the tested code cannot also shift the expectation. File
 * contents are generated with sizes at and around the read chunk of 1048576 bytes, written to a
 * temporary folder, and read back through the handle.
 */
#include "file_crc.h"
#include "scan/crc32.h"
#include "support/fake_screen.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {
namespace {

// The span only points into the string, so the text must outlive every use of it.
std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A bit-by-bit CRC-32, independent of the library the code under test uses.
std::int32_t ReferenceCrc(const std::string& data)
{
    // Starts with all bits set and is inverted at the end, so no data at all gives ~0xFFFFFFFF =
    // 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    // The signed cast keeps the bits: 0xCBF43926, the checksum of "123456789", becomes -873187034.
    return static_cast<std::int32_t>(~crc);
}

// Content without short repeats, so a chunk folded in twice or left out changes the result.
std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : data) {
        // Unsigned arithmetic wraps at 32 bits. The top byte is taken because the low bits of such
        // a generator repeat after a few steps.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return data;
}

TEST(Crc32, RunningValueGivesTheStandardChecksum)
{
    const std::string check = "123456789";
    EXPECT_EQ(Crc32Start(), -1);
    EXPECT_EQ(Crc32Finish(Crc32Update(Bytes(check), 9, Crc32Start())), -873187034);

    // Fed in pieces, the running value continues where it stopped.
    std::int32_t running = Crc32Start();
    // The temporary string from substr lives until the end of the full expression, so its span is
    // still valid during the call.
    for (std::size_t i = 0; i < check.size(); ++i)
        running = Crc32Update(Bytes(check.substr(i, 1)), 1, running);
    EXPECT_EQ(Crc32Finish(running), -873187034);

    EXPECT_EQ(Crc32Finish(Crc32Start()), 0) << "no bytes at all";
    EXPECT_EQ(Crc32Update(Bytes(check), 0, 1234), 1234) << "a count of 0 changes nothing";
    EXPECT_EQ(Crc32Finish(Crc32Update(Bytes(check), 4, Crc32Start())), ReferenceCrc("1234"));
    EXPECT_EQ(Crc32Update(Bytes(check), 100, Crc32Start()), Crc32Update(Bytes(check), 9, Crc32Start()))
        << "a count beyond the buffer stops at its end";
}

TEST(FileCrcOfHandle, WholeFilesAcrossChunkBoundaries)
{
    test::TempDir dir;
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"check", "123456789"},
        {"one chunk", Pattern(1048576)},
        {"one chunk and a byte", Pattern(1048577)},
        {"three chunks and a half", Pattern(3 * 1048576 + 524288)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.writeFile(c.name, c.content);
        EXPECT_EQ(test::CrcOfFile(path), ReferenceCrc(c.content)) << c.name;
    }
    // Fixed values as well, so the two calculations cannot merely agree on a wrong result.
    EXPECT_EQ(test::CrcOfFile(dir.file("check")), -873187034);
    EXPECT_EQ(test::CrcOfFile(dir.file("empty")), 0);
}

// The size the open handle reported ends the reading early only where nothing is left to read: a
// file that grew since (or shrank) is still checksummed whole.
TEST(FileCrcOfHandle, AKnownSizeNeverCutsTheChecksumShort)
{
    test::TempDir dir;
    const struct {
        const char* name;
        std::size_t size;
        std::int64_t reported;
    } cases[] = {
        {"empty as reported", 0, 0},
        {"small as reported", 5000, 5000},
        {"one chunk as reported", 1048576, 1048576},
        {"a chunk and a byte as reported", 1048577, 1048577},
        {"grew past the reported size", 5000, 4000},
        {"grew from empty", 10, 0},
        {"grew past a chunk", 1048576 + 10, 1048576},
        {"shrank below the reported size", 4000, 5000},
    };
    for (const auto& c : cases) {
        const std::string content = Pattern(c.size);
        // With 5000 bytes on disk and 4000 reported, stopping at the reported size would give the
        // checksum of the first 4000 bytes only.
        const OwnedFile file(
            FileOpen(dir.writeFile("file", content), FileAccess::Read, FileDisposition::OpenExisting));
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(FileCrcOfHandle(file.get(), nullptr, c.reported), ReferenceCrc(content)) << c.name;
    }
}

TEST(FileCrcOfHandle, LetsWindowMessagesThroughOnTheFirstChunkOnly)
{
    test::TempDir dir;
    test::FakeScreen screen;
    test::CrcOfFile(dir.writeFile("empty", ""), &screen);
    EXPECT_EQ(screen.messagePumps, 0);
    // The count is not reset between the files; the empty one left it at 0, so the 1 belongs to
    // the large file alone.
    test::CrcOfFile(dir.writeFile("large", Pattern(3 * 1048576)), &screen);
    EXPECT_EQ(screen.messagePumps, 1) << "three quick chunks, one pump";
}

TEST(FileLastWriteTime, GivesTheFileTimeAndKeepsItOnFailure)
{
    test::TempDir dir;
    const std::string folder = dir.makeFolder("folder");
    const std::string file = dir.writeFile("file", "x");
    // 2023-11-14 22:13:20.0000007 UTC; FILETIME 133444736000000007 = 0x01DA1747'C66D0007
    const timespec times[2] = {{1700000000, 700}, {1700000000, 700}};
    for (const std::string& path : {folder, file}) {
        // FILETIME counts steps of 100 ns, so the 700 ns set here must come back as the final 7.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        // Cleared for each path, so the folder's time cannot pass for the file's.
        std::int64_t writeTime = 0;
        FileLastWriteTime(path, writeTime);
        EXPECT_EQ(writeTime, 0x01DA1747C66D0007) << path;
    }
    // A value no real file here has, to show that a failed call leaves it alone.
    std::int64_t writeTime = 7;
    FileLastWriteTime(dir.file("missing"), writeTime);
    EXPECT_EQ(writeTime, 7);
}

} // namespace
} // namespace qvn
