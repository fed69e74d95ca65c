// The pipeline step of docs/ci.md, run as it stands on a fresh runner: no configuration folder,
// the password in the job's environment, the project file's paths relative to a checkout.
#include "cli/unattended_run.h"
#include "cli_site.h"
#include "program_runner.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

namespace fs = std::filesystem;

// The shell block that follows the marker line in docs/ci.md.
std::string DocumentedStep()
{
    // The marker ties the search to one block of the page, since other shell blocks may stand
    // before it. The opening fence with its line break is 6 characters long, hence begin + 6 for
    // the start of the text. The three results are checked together afterwards: a search from npos
    // finds nothing, so a missing marker also ends in the empty string.
    const std::string text = ReadWholeFile(std::string(QVN_SOURCE_DIR) + "/docs/ci.md");
    const std::size_t marker = text.find("ci_publish_test.cpp runs the block below");
    const std::size_t begin = text.find("```sh\n", marker);
    const std::size_t end = text.find("```", begin + 6);
    if (marker == std::string::npos || begin == std::string::npos || end == std::string::npos)
        return {};
    return text.substr(begin + 6, end - begin - 6);
}

TEST(CiPublishTest, TheDocumentedStepPublishesOnARunnerWithoutAConfigurationFolder)
{
    const std::string step = DocumentedStep();
    // Stops here when the block was not found or no longer holds this command; an empty script
    // would otherwise be run.
    ASSERT_NE(step.find("quorvane -a deploy/site.qvn --password-env FTP_PASSWORD"), std::string::npos)
        << step;

    CliSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    // A checkout: the built site in public/, the project file in deploy/ with a relative local=.
    const std::string checkout = site.dir.makeFolder("checkout");
    // From here on the local files are in the checkout's public folder, so comparisons use that
    // path and not the fixture's own site folder.
    fs::rename(site.site, checkout + "/public");
    // local=../public is relative to deploy/, where the project file lies, and so names the
    // checkout's public folder. count=-1 stands for an empty file table.
    const std::string project =
        site.dir.writeFile("checkout/deploy/site.qvn",
                           "[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=" + server->address() +
                               "\r\nuser=" + site.login.user +
                               "\r\npassword=\r\npasswordenv=FTP_PASSWORD\r\nlocal=../public\r\n"
                               "remote=/www/\r\ncount=-1\r\ntolowercase=0\r\n[files]\r\n");
    const std::string home = site.dir.makeFolder("runner-home");
    // PATH begins with the folder of the built program, so the bare command name in the step finds
    // that build. XDG_CONFIG_HOME, which CliSite sets for the test process, is left out of this
    // list, and HOME is an empty folder that would show anything written there.
    std::vector<std::string> environment = {
        "PATH=" + fs::path(QVN_PROGRAM).parent_path().string() + ":/usr/bin:/bin", "HOME=" + home,
        "LANG=C.UTF-8", "FTP_PASSWORD=" + site.login.password};
    // Sanitizer options are handed on when the test process has them, so an instrumented program
    // runs under the same settings.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    // The step names deploy/site.qvn relative to the checkout, so the script changes there first.
    const std::string script = site.dir.writeFile("step.sh", "cd '" + checkout + "'\n" + step);

    const ProgramRun first = RunProgram("/bin/bash", {script}, environment, site.dir);
    EXPECT_EQ(first.exitStatus, kRunClean) << first.out << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out.find("put   css\\site.css ("), std::string::npos) << first.out;
    EXPECT_EQ(TreeContents(site.dir.file("server/www")), TreeContents(checkout + "/public"));
    // The run saves the project, and the saved file must still fit another machine: the password
    // field stays empty, the password appears nowhere in it, and the local path stays relative.
    // count is the index of the last entry: three folders and three files make six entries, so 5.
    const std::string saved = ReadWholeFile(project);
    EXPECT_NE(saved.find("\r\npassword=\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(site.login.password), std::string::npos);
    EXPECT_NE(saved.find("\r\nlocal=../public\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\ncount=5\r\n"), std::string::npos) << "the table the next job starts from";
    EXPECT_TRUE(fs::is_empty(home)) << "no key, no configuration folder on the runner";

    // The next job, from a checkout elsewhere, sends only what changed.
    const std::string moved = site.dir.file("elsewhere");
    // The rename leaves the old path gone, so this run can work only if nothing saved depends on
    // it.
    fs::rename(checkout, moved);
    site.dir.writeFile("elsewhere/public/index.html", "<h1>Bakery, open on Sundays</h1>\n");
    const std::string movedScript = site.dir.writeFile("step.sh", "cd '" + moved + "'\n" + step);
    const ProgramRun second = RunProgram("/bin/bash", {movedScript}, environment, site.dir);
    EXPECT_EQ(second.exitStatus, kRunClean) << second.out << second.err;
    EXPECT_NE(second.out.find("put   index.html ("), std::string::npos) << second.out;
    // The stylesheet was sent by the first job; its absence here shows that the second job used
    // the saved table.
    EXPECT_EQ(second.out.find("put   css"), std::string::npos) << second.out;
    EXPECT_EQ(TreeContents(site.dir.file("server/www")), TreeContents(moved + "/public"));
    EXPECT_TRUE(fs::is_empty(home));
}

// The project has an empty password and the named variable is not set, so no password can be had.
// The run has to end with the message and leave the project file as it was, byte for byte.
TEST(CiPublishTest, AMissingPasswordVariableSaysWhatToSetAndChangesNothing)
{
    CliSite site;
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), "");
    const std::string before = ReadWholeFile(site.project);
    const ProgramRun result =
        RunProgram(QVN_PROGRAM, {"-a", site.project, "--password-env", "QVN_UNSET_PASSWORD"},
                   CronEnvironment(site), site.dir);
    EXPECT_EQ(result.exitStatus, kRunImpossible);
    EXPECT_NE(result.err.find("environment variable QVN_UNSET_PASSWORD, which is not set"), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadWholeFile(site.project), before);
}

} // namespace
} // namespace qvn::test
