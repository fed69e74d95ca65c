// quorvane -a with several projects: each runs on its own lock, a busy or broken one stops none of
// the others, one summary line each and the worst status.
#include "cli/several_projects.h"
#include "cli/unattended_run.h"
#include "cli_site.h"
#include "program_runner.h"
#include "project/project_lock.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace qvn::test {
namespace {

// A site whose project file has a name of its own, all in one folder of sites.
struct NamedSite {
    NamedSite(const CliSite& sites, const std::string& siteName) : name(siteName)
    {
        // Two files in each site: they are the "2 sent" of the summary line, which does not count
        // the css folder.
        sites.dir.writeFile(name + "/index.html", "<h1>" + name + "</h1>\n");
        sites.dir.writeFile(name + "/css/site.css", "h1 { color: brown; }\n");
        // The site's folder on the server exists but is empty before the run, so a project that
        // sent nothing can be told by an empty tree.
        sites.dir.makeFolder("server/" + name);
        project = sites.dir.file(name + ".qvn");
        serverFolder = sites.dir.file("server/" + name);
    }
    void writeProject(const CliSite& sites, const std::string& server, const std::string& password) const
    {
        // The [files] section is empty, so the project knows of nothing sent yet and a run has
        // both files to upload.
        sites.dir.writeFile(name + ".qvn", "[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=" + server +
                                               "\r\nuser=" + sites.login.user + "\r\npassword=" + password +
                                               "\r\nlocal=" + sites.dir.file(name) + "\r\nremote=/" + name +
                                               "/\r\ncount=-1\r\ntolowercase=0\r\n[files]\r\n");
    }
    std::string name;
    std::string project;
    std::string serverFolder;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // With --jobs the projects may finish in another order than they were named, so lines are
    // compared sorted.
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(SeveralProjectsTest, ABusyAndABrokenProjectStopNoneOfTheOthers)
{
    struct Case {
        std::vector<std::string> options;
        bool withUnreadable; // a fourth project that cannot run at all
        // The exit status of the whole program, which is the worst among its projects.
        int status;
    };
    // No option, --jobs with its number as a separate argument, and --jobs=2 as one argument. In
    // the last case mill joins in, and its status 2 outranks shop's 1.
    for (const Case& c : {Case{{}, false, kRunWithErrors}, Case{{"--jobs", "3"}, false, kRunWithErrors},
                          Case{{"--jobs=2"}, true, kRunImpossible}}) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        CliSite sites;
        const auto server = FtpServer::StartPyftpdlib(sites.serverRoot, sites.login);
        const NamedSite bakery(sites, "bakery"), cafe(sites, "cafe"), shop(sites, "shop"),
            mill(sites, "mill");
        bakery.writeProject(sites, server->address(), sites.login.password);
        cafe.writeProject(sites, server->address(), sites.login.password);
        // Nothing listens on this port, which gives shop its one error; the project itself can
        // run, so it ends with 1 and not 2.
        shop.writeProject(sites, "127.0.0.1:" + std::to_string(UnusedLoopbackPort()), sites.login.password);
        // Without a saved password mill cannot start at all, unlike shop, which fails while
        // running.
        mill.writeProject(sites, server->address(), "");
        const std::string cafeBefore = ReadWholeFile(cafe.project);
        // Held by the test process until the end of the loop body, so the program started below
        // finds cafe busy the whole time.
        const ProjectLock otherRun(cafe.project);
        ASSERT_TRUE(otherRun.held());

        std::vector<std::string> arguments = {"-a", bakery.project, cafe.project, shop.project};
        if (c.withUnreadable)
            arguments.push_back(mill.project);
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun result = RunProgram(QVN_PROGRAM, arguments, CronEnvironment(sites), sites.dir);

        EXPECT_EQ(result.exitStatus, c.status) << result.out << result.err;
        std::vector<std::string> expected = {"bakery: 2 sent, 0 removed, exit 0",
                                             "cafe: busy in another run, nothing changed, exit 3",
                                             "shop: 0 sent, 0 removed, 1 error (see its log), exit 1"};
        if (c.withUnreadable)
            expected.push_back("mill: could not run, nothing changed (the lines above say why), exit 2");
        // mill was appended last, so the expected lines need the same sort as Lines() gives the
        // printed ones.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Lines(result.out), expected);
        EXPECT_NE(result.err.find("cafe.qvn is open for a run"), std::string::npos) << result.err;
        EXPECT_EQ(TreeContents(bakery.serverFolder), TreeContents(sites.dir.file("bakery")));
        EXPECT_EQ(ReadWholeFile(cafe.project), cafeBefore);
        EXPECT_TRUE(TreeContents(cafe.serverFolder).empty());
        // Each log its own, beside its project.
        EXPECT_NE(ReadWholeFile(sites.dir.file("bakery.log")).find("put   index.html"), std::string::npos);
        EXPECT_NE(ReadWholeFile(sites.dir.file("shop.log")).find("ERROR: "), std::string::npos);
        // A busy project is left before its log is opened, while shop, which ran and failed, has
        // one.
        EXPECT_FALSE(std::filesystem::exists(sites.dir.file("cafe.log")));
    }
}

// The ranking is not the numeric order: from best to worst it is 0, 3, 1, 2. So {0, 3} gives 3,
// but {3, 1, 0} gives 1 and {1, 2, 3} gives 2; taking the maximum would be wrong. An empty list
// counts as clean.
TEST(SeveralProjectsTest, WorstStatusPutsWhatNeedsSomeoneFirst)
{
    struct Case {
        std::vector<int> statuses;
        int worst;
    };
    for (const Case& c :
         {Case{{}, kRunClean}, Case{{0, 0}, kRunClean}, Case{{0, 3}, kRunProjectBusy},
          Case{{3, 1, 0}, kRunWithErrors}, Case{{1, 2, 3}, kRunImpossible}, Case{{2, 1}, kRunImpossible}}) {
        SCOPED_TRACE(testing::PrintToString(c.statuses));
        EXPECT_EQ(WorstStatus(c.statuses), c.worst);
    }
}

} // namespace
} // namespace qvn::test
