// Update on a pool of checksum threads against Update on one: the same log, the same project.
#include "file_crc.h"
#include "project/project_file.h"
#include "scan/checksum_pool.h"
#include "scan/crc32.h"
#include "scan/update_command.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"
#include "support/unprivileged.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {
namespace {

// A site with every kind of change Update tells apart, on a table that knew it before, and new
// content with everything the walk passes over; names stored as they are or in lower case.
class PoolAgainstOneThread : public ::testing::TestWithParam<bool> {
  protected:
    PoolAgainstOneThread()
    {
        site = dir.makeFolder("site");
        ws.settings.localFolder = site;
        ws.settings.logPath = dir.file("site.log");
        ws.settings.projectPath = dir.file("site.qvn");
        ws.settings.toLowerCase = GetParam();
        ClearTable(ws.table);
        dir.writeFile("site/zz/Upper.TXT", "stored in lower case, found by its spelling on the disk");
        for (int i = 0; i < 300; ++i) {
            const std::string folder = "f" + std::to_string(i % 7) + "/";
            // Some files span several read chunks, most are small.
            const std::size_t size = i % 37 == 0 ? 1048576 * 2 + 1 : static_cast<std::size_t>(i * 13);
            dir.writeFile("site/" + folder + "file" + std::to_string(i),
                          std::string(size, static_cast<char>('a' + i % 26)));
        }
        RunUpdateCommand(ws, 1);
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            ws.table.entries[static_cast<std::size_t>(i)].status = FileStatus::Unchanged;
        for (int i = 0; i < 300; i += 11) // same size, other content
            dir.writeFile("site/f" + std::to_string(i % 7) + "/file" + std::to_string(i),
                          std::string(static_cast<std::size_t>(i * 13), 'Z'));
        for (int i = 5; i < 300; i += 17)
            std::filesystem::remove(dir.file("site/f" + std::to_string(i % 7) + "/file" + std::to_string(i)));
        for (int i = 3; i < 300; i += 13)
            ws.table.entries[static_cast<std::size_t>(i)].status = FileStatus::Ignore;
        for (int i = 0; i < 20; ++i)
            dir.writeFile("site/new/added" + std::to_string(i),
                          std::string(static_cast<std::size_t>(i), 'n'));
        std::filesystem::remove_all(dir.file("site/f6"));
        // New folders enough for the walk to go on while the threads read, and what it skips.
        for (int i = 0; i < 40; ++i)
            dir.writeFile("site/more/m" + std::to_string(i) + "/page.html", std::to_string(i));
        dir.writeFile("site/new/bad\x01name", "a name that cannot be stored");
        dir.writeFile("site/new/closed/hidden", "behind a folder nobody may enter");
        dir.writeFile("site/new/Case.txt", "1");
        dir.writeFile("site/new/CASE.txt", "2");
        dir.writeFile("site/new/case.txt", "3");
        dir.writeFile("outside/o", "outside the local folder");
        EXPECT_EQ(::symlink(dir.file("outside").c_str(), dir.file("site/new/ext").c_str()), 0);
        EXPECT_EQ(::symlink("loop", dir.file("site/new/loop").c_str()), 0);
        // Many more new files than the threads are asked for at a time, among the known ones.
        for (int i = 0; i < 1500; ++i)
            dir.writeFile("site/f" + std::to_string(i % 4) + "/file" + std::to_string(i) + "n",
                          std::string(static_cast<std::size_t>(i % 97), static_cast<char>('A' + i % 26)));
        ::chmod(dir.writeFile("site/new/unreadable", "nobody may read it").c_str(), 0);
        ::mkfifo(dir.file("site/new/pipe").c_str(), 0644);
        EXPECT_EQ(::symlink("added1", dir.file("site/new/inner").c_str()), 0);
        ::chmod(dir.file("site/new/closed").c_str(), 0);
        // What the pool's threads open must come out as the pass's own opens do: a file nobody
        // may read and a folder nobody may enter are skipped, a FIFO in a file's place is gone.
        ::chmod(dir.file("site/f1/file1").c_str(), 0);
        ::chmod(dir.file("site/f4").c_str(), 0);
        std::filesystem::remove(dir.file("site/f2/file2"));
        ::mkfifo(dir.file("site/f2/file2").c_str(), 0644);
        constexpr uid_t kNobody = 65534;
        test::GiveTreeTo(dir.path(), kNobody, kNobody);
        known = ws.table;
    }

    // The run's log lines without their times, and the saved project's bytes.
    std::pair<std::vector<std::string>, std::string> Run(int threads)
    {
        ws.table = known;
        screen.logLines.clear();
        {
            const test::UnprivilegedScope ordinaryUser(dir.path());
            std::filesystem::remove(ws.settings.logPath);
            RunUpdateCommand(ws, threads);
            EXPECT_TRUE(WriteProject(ws));
        }
        static const std::regex times(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d|\(\d+:\d\d:\d\d\))");
        std::vector<std::string> lines;
        for (const std::string& line : screen.logLines)
            lines.push_back(std::regex_replace(line, times, "<time>"));
        return {lines, test::ReadWholeFile(ws.settings.projectPath)};
    }

    // Update on 2, 3 and 8 threads, three times each, against one thread; the one-thread log.
    std::vector<std::string> ExpectEveryThreadCountAsOne()
    {
        const auto [oneLog, oneProject] = Run(1);
        for (const int threads : {2, 3, 8})
            for (int round = 0; round < 3; ++round) {
                const auto [log, project] = Run(threads);
                EXPECT_EQ(log, oneLog) << threads << " threads";
                EXPECT_EQ(project, oneProject) << threads << " threads";
            }
        return oneLog;
    }

    // What the walk and the file pass pass over among the new files, or take through a link.
    void ExpectTheOddNewOnes(const std::vector<std::string>& log) const
    {
        const auto logged = [&](const std::string& line) { return std::ranges::count(log, line) == 1; };
        EXPECT_TRUE(logged(R"(skip new\closed (Permission denied))"));
        EXPECT_TRUE(logged(R"(skip new\ext (a link to a place outside the local folder))"));
        EXPECT_TRUE(logged(R"(skip new\loop (Too many levels of symbolic links))"));
        EXPECT_TRUE(logged(R"(skip new\unreadable (Permission denied))"));
        EXPECT_TRUE(logged(R"(add new\inner)"));
        EXPECT_EQ(std::ranges::count_if(
                      log, [](const std::string& line) { return line.find("pipe") != std::string::npos; }),
                  0);
        EXPECT_EQ(std::ranges::count_if(
                      log, [](const std::string& line) { return line.starts_with("skip new\\bad"); }),
                  1);
        EXPECT_EQ(logged(R"(skip new\CASE.txt (the same name in lower case as new\case.txt, which is kept))"),
                  GetParam());
        EXPECT_TRUE(logged(R"(add more\m39\page.html)"));
    }

    test::TempDir dir;
    std::string site;
    test::TestWorkspace tw;
    test::FakeScreen& screen = tw.screen;
    Workspace& ws = tw.ws;
    FileTable known;
};

TEST_P(PoolAgainstOneThread, LogAndSavedProjectAreByteForByteThoseOfOneThread)
{
    const std::vector<std::string> oneLog = ExpectEveryThreadCountAsOne();
    ASSERT_GT(oneLog.size(), 1580u) << "the tree has changes of every kind";
    const auto logged = [&](const std::string& line) { return std::ranges::count(oneLog, line) == 1; };
    EXPECT_TRUE(logged(R"(skip f1\file1 (Permission denied))"));
    EXPECT_TRUE(logged("skip f4 (Permission denied)"));
    EXPECT_TRUE(logged(R"(del f2\file2)"));
    ExpectTheOddNewOnes(oneLog);
    EXPECT_TRUE(logged(R"(add f0\file1200n)"));
}

TEST_P(PoolAgainstOneThread, AFirstUpdateIsByteForByteThatOfOneThread)
{
    ClearTable(known);
    const std::vector<std::string> oneLog = ExpectEveryThreadCountAsOne();
    const auto added =
        std::ranges::count_if(oneLog, [](const std::string& line) { return line.starts_with("add "); });
    EXPECT_GT(added, 1800) << "every file and folder of the tree";
    ExpectTheOddNewOnes(oneLog);
    EXPECT_EQ(std::ranges::count(oneLog, R"(skip f1\file1 (Permission denied))"), 1);
}

INSTANTIATE_TEST_SUITE_P(NamesAsTheyAreAndInLowerCase, PoolAgainstOneThread, ::testing::Bool());

TEST(ChecksumPool, GivesTheLooksInTheOrderAskedWhateverTheOrderOfFinishing)
{
    test::TempDir dir;
    const std::string big = dir.writeFile("big", std::string(3 * 1048576 + 7, 'b'));
    const std::string small = dir.writeFile("small", "123456789");
    const std::string folder = dir.makeFolder("folder");
    const SiteBoundary boundary(dir.path(), false, {});
    ChecksumPool pool(4, boundary);
    // The big file is likely the last to finish.
    pool.ask(big);
    pool.ask(small);
    pool.ask(folder);
    pool.ask(dir.file("missing"));
    pool.start();
    EXPECT_EQ(pool.outstanding(), 4u);
    const ChecksumPool::WhileWaiting never{[] {}, {}, {}};
    const FileLook bigLook = pool.take(never);
    EXPECT_TRUE(bigLook.hasFacts);
    EXPECT_EQ(bigLook.crc, test::CrcOfFile(big));
    EXPECT_EQ(bigLook.facts.size, 3 * 1048576 + 7);
    EXPECT_EQ(pool.take(never).crc, -873187034);
    EXPECT_EQ(pool.take(never).sighting.kind, SiteBoundary::Sighting::Kind::Folder);
    const FileLook missing = pool.take(never);
    EXPECT_EQ(missing.sighting.kind, SiteBoundary::Sighting::Kind::Gone);
    EXPECT_FALSE(missing.hasFacts);
    EXPECT_EQ(missing.crc, -1);
    EXPECT_EQ(pool.outstanding(), 0u);
}

TEST(ChecksumPool, AWaitingPassLooksAtFilesNoThreadHasBegunAndStillTakesInOrder)
{
    test::TempDir dir;
    const SiteBoundary boundary(dir.path(), false, {});
    std::vector<std::string> small;
    for (int i = 0; i < 50; ++i)
        small.push_back(
            dir.writeFile("small" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'x')));
    ChecksumPool pool(1, boundary);
    // The one thread is busy with the big file while the pass waits for it.
    pool.ask(dir.writeFile("big", std::string(64 * 1048576, 'b')));
    for (const std::string& path : small)
        pool.ask(path);
    pool.start();
    SiteFileLooker looker(boundary);
    std::vector<std::string> lookedHere;
    const ChecksumPool::WhileWaiting waiting{
        [] {},
        {},
        [&](const std::string& path) {
            lookedHere.push_back(path);
            return LookAtFile(path, looker, [](FileHandle, std::int64_t) { return 7; });
        }};
    EXPECT_EQ(pool.take(waiting).facts.size, 64 * 1048576);
    for (int i = 0; i < 50; ++i) {
        const FileLook look = pool.take(waiting);
        EXPECT_EQ(look.facts.size, i) << "in the order asked";
        const bool here = std::ranges::count(lookedHere, small[static_cast<std::size_t>(i)]) == 1;
        EXPECT_EQ(look.crc, here ? 7 : test::CrcOfFile(small[static_cast<std::size_t>(i)])) << i;
    }
    EXPECT_FALSE(lookedHere.empty());
    EXPECT_EQ(pool.outstanding(), 0u);
}

TEST(ChecksumPool, StopsPromptlyWithWorkLeftUntaken)
{
    test::TempDir dir;
    const std::string big = dir.writeFile("big", std::string(64 * 1048576, 'b'));
    const auto started = std::chrono::steady_clock::now();
    {
        const SiteBoundary boundary(dir.path(), false, {});
        ChecksumPool pool(2, boundary);
        while (pool.outstanding() < pool.window())
            pool.ask(big);
        pool.start();
    }
    // Reading every one of them would take seconds; stopping after the current chunk takes none.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

} // namespace
} // namespace qvn
