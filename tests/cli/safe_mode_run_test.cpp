// Safe mode in the unattended run: a file changed on the server since its upload is left there,
// told, kept marked for the next run and reported to cron by the exit status; a project that never
// named safe mode saves as before.
#include "cli/compare_run.h"
#include "cli/unattended_run.h"
#include "cli_site.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "support/test_workspace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

int RunOnce(const CliSite& site)
{
    TestWorkspace tw;
    const int status = RunUnattended(tw.ws, site.project);
    std::filesystem::remove(ProjectLockPath(site.project));
    return status;
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(SafeModeRun, AFileChangedOnTheServerIsNotOverwrittenAndTheRunEndsWithStatusOne)
{
    CliSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server, "safemode=1\r\n");
    ASSERT_EQ(RunOnce(site), kRunClean);
    // Every entry sent or made has what the server's listing showed of it beside its line.
    EXPECT_EQ(Occurrences(ReadWholeFile(site.project), ".server="), 6u);

    // Someone's edit on the server within the upload's second: only the size tells it, however
    // the clock turned between the two.
    const std::string onServer = site.dir.file("server/www/css/site.css");
    const auto uploaded = std::filesystem::last_write_time(onServer);
    site.dir.writeFile("server/www/css/site.css", "h1 { color: red; font-weight: bold; }\n");
    std::filesystem::last_write_time(onServer, uploaded);
    site.dir.writeFile("site/css/site.css", "h1 { color: black; }\n");
    site.dir.writeFile("site/index.html", "<h1>Bakery and cafe</h1>\n");
    {
        TestWorkspace dry;
        std::FILE* out = std::tmpfile();
        EXPECT_EQ(RunDryRun(dry.ws, site.project, out), kRunWithErrors);
        std::rewind(out);
        char printed[512] = {};
        EXPECT_GT(std::fread(printed, 1, sizeof printed - 1, out), 0u);
        std::fclose(out);
        EXPECT_EQ(std::string(printed),
                  "conflict css\\site.css (changed on the server: 38 bytes, was 21 bytes)\n"
                  "put   index.html (25.0 B)\n"
                  "rules: 0 paths excluded in the local folder, 0 entries excluded from the list, 0 paths "
                  "protected on the server\n");
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(RunOnce(site), kRunWithErrors);
        EXPECT_EQ(site.remoteTree().at("css/site.css"), "h1 { color: red; font-weight: bold; }\n");
        EXPECT_EQ(site.remoteTree().at("index.html"), "<h1>Bakery and cafe</h1>\n");
        const std::string log = ReadWholeFile(site.log); // each run's own
        EXPECT_EQ(Occurrences(log, "conflict css\\site.css (changed on the server: 38 bytes, was 21 bytes"),
                  1u)
            << log;
        TestWorkspace reader;
        reader.ws.settings.projectPath = site.project;
        ASSERT_TRUE(ReadProject(reader.ws));
        const auto css = std::find_if(reader.ws.table.entries.begin(), reader.ws.table.entries.end(),
                                      [](const FileEntry& e) { return e.fileName == "css\\site.css"; });
        ASSERT_NE(css, reader.ws.table.entries.end());
        EXPECT_EQ(css->status, FileStatus::Modified);
    }
}

// A site adopted by the comparison is guarded from its first upload on: what the listing showed
// of each file found the same becomes its stamp.
TEST(SafeModeRun, AnAdoptedSiteIsGuardedFromItsFirstUpload)
{
    CliSite site;
    for (const char* name : {"index.html", "css/site.css", "blog/2024/opening.html"})
        site.dir.writeFile(std::string("server/www/") + name,
                           ReadWholeFile(site.dir.file(std::string("site/") + name)));
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server, "safemode=1\r\n");
    {
        TestWorkspace tw;
        std::FILE* out = std::tmpfile();
        EXPECT_EQ(RunCompare(tw.ws, site.project, true, {}, out), kServerMatches);
        std::fclose(out);
    }
    std::filesystem::remove(ProjectLockPath(site.project));
    EXPECT_EQ(Occurrences(ReadWholeFile(site.project), ".server="), 6u);

    site.dir.writeFile("server/www/css/site.css", "h1 { color: red; font-weight: bold; }\n");
    site.dir.writeFile("site/css/site.css", "h1 { color: black; }\n");
    EXPECT_EQ(RunOnce(site), kRunWithErrors);
    EXPECT_EQ(site.remoteTree().at("css/site.css"), "h1 { color: red; font-weight: bold; }\n");
}

TEST(SafeModeRun, AProjectThatDoesNotNameItUploadsAsBeforeAndSavesNoStamps)
{
    CliSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);
    ASSERT_EQ(RunOnce(site), kRunClean);
    site.dir.writeFile("server/www/css/site.css", "h1 { color: red; font-weight: bold; }\n");
    site.dir.writeFile("site/css/site.css", "h1 { color: black; }\n");
    EXPECT_EQ(RunOnce(site), kRunClean);
    EXPECT_EQ(site.remoteTree().at("css/site.css"), "h1 { color: black; }\n");
    const std::string project = ReadWholeFile(site.project);
    EXPECT_EQ(project.find(".server="), std::string::npos);
    EXPECT_EQ(project.find("safemode"), std::string::npos);
}

} // namespace
} // namespace qvn::test
