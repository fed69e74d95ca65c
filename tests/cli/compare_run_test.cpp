// The comparison with the server as cron runs it: the report, its status, and what --apply keeps.
#include "cli/compare_run.h"
#include "cli/unattended_run.h"
#include "cli_site.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "support/test_workspace.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

// The status starts at -1 and is replaced by what the comparison returns.
struct Report {
    int status = -1;
    std::string printed;
};

// The project file and the server's folder in site last for a whole test, while the workspaces are
// made anew for each step, so what passes from one step to the next goes through the disk.
class CompareRun : public testing::Test {
  protected:
    // Runs one comparison in a fresh workspace and collects its output through a temporary file,
    // which is deleted when it is closed. The rewind is needed because writing leaves the position
    // at the end, where reading would find nothing.
    Report compare(bool apply)
    {
        TestWorkspace tw;
        std::FILE* out = std::tmpfile();
        Report report;
        report.status = RunCompare(tw.ws, site.project, apply, {}, out);
        std::rewind(out);
        char buffer[4096];
        // Appends just the bytes that were read, since the last block is usually shorter than the
        // buffer.
        for (std::size_t got = std::fread(buffer, 1, sizeof buffer, out); got > 0;
             got = std::fread(buffer, 1, sizeof buffer, out))
            report.printed.append(buffer, got);
        std::fclose(out);
        return report;
    }

    std::map<std::string, FileStatus> savedStatuses() const
    {
        TestWorkspace reader;
        reader.ws.settings.projectPath = site.project;
        EXPECT_TRUE(ReadProject(reader.ws));
        std::map<std::string, FileStatus> statuses;
        // lastIndex is the index of the last entry, not a count, hence <=. With an empty table it
        // is -1 and the loop does not run.
        for (std::int32_t i = 0; i <= reader.ws.table.lastIndex; ++i)
            statuses[reader.ws.table.entries[static_cast<std::size_t>(i)].fileName] =
                reader.ws.table.entries[static_cast<std::size_t>(i)].status;
        return statuses;
    }

    CliSite site;
};

// Follows one site through its life: a first upload, a comparison that finds nothing, changes made
// on the server, a report, an applied report, and the run that repairs the site. The order
// matters, as each step starts from the files the one before it left.
TEST_F(CompareRun, DriftIsReportedWithStatusOneAndAppliedOnlyWhenAsked)
{
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);
    {
        TestWorkspace tw;
        ASSERT_EQ(RunUnattended(tw.ws, site.project), kRunClean);
    }
    // The run may leave its lock file behind. It is removed so that the check further down can
    // show that a comparison without apply creates none.
    std::filesystem::remove(ProjectLockPath(site.project));
    const Report same = compare(false);
    EXPECT_EQ(same.status, kServerMatches);
    // The six entries are the three folders blog, blog\2024 and css and the three files.
    EXPECT_EQ(same.printed, "6 entries compared by size: 0 differ or are missing, 0 marked for upload are "
                            "there already, 0 only on "
                            "the server\n");

    // A colleague's fix over FTP, a deleted page, a file of the host's.
    site.dir.writeFile("server/www/css/site.css", "h1 { color: red; font-weight: bold; }\n");
    std::filesystem::remove(site.dir.file("server/www/index.html"));
    site.dir.writeFile("server/www/stats.txt", "1234");
    const std::string project = ReadWholeFile(site.project);
    const std::string log = ReadWholeFile(site.log);
    const Report drift = compare(false);
    EXPECT_EQ(drift.status, kServerDiffers);
    // The local stylesheet is 21 bytes with its line break, the changed one 38. The line for
    // stats.txt ends in a time that differs from run to run, so the text is checked up to the
    // start of the year and again from " UTC)" on.
    EXPECT_TRUE(drift.printed.starts_with("differs  css\\site.css (21 bytes here, 38 bytes on the server)\n"
                                          "missing  index.html\n"
                                          "server   stats.txt (4 bytes, 20"))
        << drift.printed;
    EXPECT_TRUE(drift.printed.ends_with(" UTC)\n6 entries compared by size: 2 differ or are missing, 0 "
                                        "marked for upload are there already, 1 "
                                        "only on the server\n"))
        << drift.printed;
    EXPECT_EQ(ReadWholeFile(site.project), project) << "a report changes nothing";
    EXPECT_EQ(ReadWholeFile(site.log), log);
    EXPECT_FALSE(std::filesystem::exists(ProjectLockPath(site.project)));

    // The status still tells of the differences: applying marks entries in the project and does
    // not send anything.
    EXPECT_EQ(compare(true).status, kServerDiffers);
    // The changed and the missing file both become Modified, which makes the next run send them.
    // The file found only on the server gets no entry.
    std::map<std::string, FileStatus> expected = {{"blog", FileStatus::Unchanged},
                                                  {"blog\\2024", FileStatus::Unchanged},
                                                  {"blog\\2024\\opening.html", FileStatus::Unchanged},
                                                  {"css", FileStatus::Unchanged},
                                                  {"css\\site.css", FileStatus::Modified},
                                                  {"index.html", FileStatus::Modified}};
    EXPECT_EQ(savedStatuses(), expected);
    EXPECT_EQ(site.remoteTree().at("stats.txt"), "1234") << "the server's own file stays";

    // The next run puts the site back; the host's file is still the one difference.
    std::filesystem::remove(ProjectLockPath(site.project));
    {
        TestWorkspace tw;
        ASSERT_EQ(RunUnattended(tw.ws, site.project), kRunClean);
    }
    std::filesystem::remove(ProjectLockPath(site.project));
    const Report after = compare(false);
    EXPECT_EQ(after.status, kServerDiffers);
    // A first line about stats.txt means that no "differs" or "missing" line came before it, so
    // both pages are back.
    EXPECT_TRUE(after.printed.starts_with("server   stats.txt (4 bytes, ")) << after.printed;
    EXPECT_EQ(site.remoteTree().at("stats.txt"), "1234");
}

// Each failure must be told apart from a comparison that found differences: it has a status of its
// own, and where the output is checked, nothing was printed.
TEST_F(CompareRun, NoComparisonIsStatusTwoAndChangesNothing)
{
    // A server that is not there, a checksum the server cannot give, a project that is not there.
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password);
    const std::string project = ReadWholeFile(site.project);
    // With apply too, an unreachable server must not mark the entries as missing, so the project
    // file has to keep its bytes.
    for (const bool apply : {false, true}) {
        const Report unreachable = compare(apply);
        EXPECT_EQ(unreachable.status, kCompareFailed);
        EXPECT_EQ(unreachable.printed, "");
        EXPECT_EQ(ReadWholeFile(site.project), project);
    }
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);
    {
        std::string text = ReadWholeFile(site.project);
        // The key is inserted right before [files], which keeps it inside the [general] section.
        text.insert(text.find("[files]"), "verify=checksum\r\n");
        site.dir.writeFile("site.qvn", text);
    }
    // The comparison fails instead of falling back to sizes, which would answer a weaker question
    // than the project asks.
    const Report byContent = compare(false);
    EXPECT_EQ(byContent.status, kCompareFailed);
    EXPECT_EQ(byContent.printed, "");

    std::filesystem::remove(site.project);
    EXPECT_EQ(compare(false).status, kCompareFailed);
}

} // namespace
} // namespace qvn::test
