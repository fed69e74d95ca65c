/*
 * Checks how program arguments become a parsed command line, and how that becomes the request the
 * window starts with. The first group of tests sends arguments through both steps, with real files
 * and folders on disk, and looks at whether a project is to be opened. The second group stops
 * after parsing and goes through tables of arguments, comparing the fields of an accepted line or
 * a piece of the message of a refused one. An unattended run leaves the window's request at None,
 * so the two results have to be read together.
 */
#include "cli/command_line.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

// The start-up the arguments ask for, as the program works it out.
StartupRequest ParseStartupArguments(const std::vector<std::string>& arguments)
{
    // A refused line goes through here too and comes out as a request without a project, as the
    // "-ab" case below expects.
    return StartupRequestFor(ParseCommandLine(arguments));
}

// The temporary folder is declared first because the members after it are initialized through it.
// The folder has a project's extension but is no file, and the missing path is named without being
// created, so the tests can tell a path's look from what is on disk.
class StartupArgumentsTest : public testing::Test {
  protected:
    test::TempDir dir;
    std::string project = dir.writeFile("my site/site.qvn", "[general]\r\n");
    std::string folder = dir.makeFolder("folder.qvn");
    std::string missing = dir.file("missing.qvn");
};

// The extra argument does not disturb the result: the project path is the argument right after the
// switch. The request is None although the project exists, because the switch asks for a run
// without the window.
TEST_F(StartupArgumentsTest, SwitchInAnyCaseRunsUnattendedAndNeverAsksTheWindow)
{
    for (const std::string switchText : {"/a", "-a", "/A", "-A"}) {
        const CommandLine commandLine = ParseCommandLine({switchText, project, "ignored"});
        EXPECT_TRUE(commandLine.unattended) << switchText;
        EXPECT_EQ(commandLine.projectPath, project) << switchText;
        EXPECT_EQ(StartupRequestFor(commandLine).kind, StartupRequest::Kind::None) << switchText;
    }
}

// Without a switch the first argument is the project, and the one after it has no effect on the
// request.
TEST_F(StartupArgumentsTest, AnExistingProjectAloneIsOpened)
{
    const StartupRequest request = ParseStartupArguments({project, "ignored"});
    EXPECT_EQ(request.kind, StartupRequest::Kind::Open);
    EXPECT_EQ(request.projectPath, project);
}

TEST_F(StartupArgumentsTest, EverythingElseStartsWithoutAProject)
{
    // Three reasons lead to None here. With the switch, the window gets no project, whether the
    // path is missing, a folder, empty or not given. An empty first argument counts as the
    // project, so the real path behind it is not taken instead. "-ab" is not "-a" with something
    // attached but an unknown option, which refuses the whole line.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/A"},
        {"-a", missing},
        {"/a", folder},
        {"-a", ""},
        {""},
        {"", project}, // a leading tab on a text command line
        {"-ab", project},
    };
    for (const auto& arguments : cases) {
        const StartupRequest request = ParseStartupArguments(arguments);
        EXPECT_EQ(request.kind, StartupRequest::Kind::None) << testing::PrintToString(arguments);
        EXPECT_EQ(request.projectPath, "") << testing::PrintToString(arguments);
    }
}

// Parsing does not look at the disk to choose between Open and None: a missing file or a folder is
// passed on unchanged. "/a/a" shows that the switch has to be the whole argument; otherwise
// absolute paths that begin with /a would start a run.
TEST_F(StartupArgumentsTest, APathToOpenThatNamesNoFileStillReachesTheWindow)
{
    for (const std::string& path : {missing, folder, std::string("/a/a")}) { // the last is no switch
        const StartupRequest request = ParseStartupArguments({path, project});
        EXPECT_EQ(request.kind, StartupRequest::Kind::Open) << path;
        EXPECT_EQ(request.projectPath, path);
    }
}

TEST_F(StartupArgumentsTest, PathsThatLookLikeOptionsFollowMinusMinusOrTheSwitch)
{
    const std::string dashed = dir.writeFile("-site.qvn", "[general]\r\n");
    struct Case {
        std::vector<std::string> arguments;
        StartupRequest::Kind kind;
    };
    // Two rules meet here. After "--" nothing is an option any more, so "-a" becomes a path to
    // open. After "-a" the next argument is the project whatever it looks like, so even "--" is
    // taken as one. The last two cases give None because they are unattended.
    for (const Case& c : {Case{{"--", dashed}, StartupRequest::Kind::Open},
                          Case{{"--", "-a", project}, StartupRequest::Kind::Open},    // "-a" is the project
                          Case{{"-a", dashed}, StartupRequest::Kind::None},           // a run, not the window
                          Case{{"-a", "--", project}, StartupRequest::Kind::None}}) { // "--" is the project
        const StartupRequest request = ParseStartupArguments(c.arguments);
        EXPECT_EQ(request.kind, c.kind) << testing::PrintToString(c.arguments);
    }
}

TEST(CommandLineTest, OptionsStandAnywhereAndEveryMistakeIsRefused)
{
    using Action = CommandLine::Action;
    // In a row with Action::Refuse only the action and refusalHas are compared; the other columns
    // are fillers. "?" and an empty project differ: "-a" alone gives no project, while "-a"
    // followed by an empty argument gives one whose path is empty.
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        bool unattended;
        bool dryRun;
        std::string project; // "?" for none given
        std::string refusalHas;
    };
    // Order matters in a few rows. "-n" before "-a" is a dry run, but directly after it "-n" is
    // the project's name. A path after the switch goes before one that stands ahead of it, so
    // other.qvn gives way to s.qvn. Help wins over version, yet a later unknown option still
    // refuses the line. Letter case is free for the switch alone: "--HELP" and "-N" are unknown. A
    // value may follow as the next argument or after an equals sign.
    const std::vector<Case> cases = {
        {{}, Action::Start, false, false, "?", ""},
        {{"site.qvn", "extra", "more"}, Action::Start, false, false, "site.qvn", ""},
        {{"/home/me/site.qvn"}, Action::Start, false, false, "/home/me/site.qvn", ""},
        {{"-"}, Action::Start, false, false, "-", ""},
        {{"/A", "a b.qvn"}, Action::Start, true, false, "a b.qvn", ""},
        {{"-a"}, Action::Start, true, false, "?", ""},
        {{"-a", ""}, Action::Start, true, false, "", ""},
        {{"-n", "-a", "s.qvn"}, Action::Start, true, true, "s.qvn", ""},
        {{"-a", "s.qvn", "--dry-run"}, Action::Start, true, true, "s.qvn", ""},
        {{"other.qvn", "-a", "s.qvn"}, Action::Start, true, false, "s.qvn", ""},
        {{"-a", "-n"}, Action::Start, true, false, "-n", ""},
        {{"--version", "--help"}, Action::Help, false, false, "?", ""},
        {{"--version", "-a", "s.qvn"}, Action::Version, true, false, "s.qvn", ""},
        {{"--", "--help"}, Action::Start, false, false, "--help", ""},
        {{"--HELP"}, Action::Refuse, false, false, "?", "unknown option \"--HELP\""},
        {{"-N", "-a", "s.qvn"}, Action::Refuse, false, false, "?", "unknown option \"-N\""},
        {{"-an", "s.qvn"}, Action::Refuse, false, false, "?", "unknown option \"-an\""},
        {{"--dry-run=yes", "-a", "s.qvn"}, Action::Refuse, false, false, "?", "takes no value"},
        {{"--unknown=1"}, Action::Refuse, false, false, "?", "unknown option \"--unknown\""},
        {{"--dry-run", "s.qvn"}, Action::Refuse, false, false, "?", "needs -a"},
        {{"--help", "--bogus"}, Action::Refuse, false, false, "?", "\"--bogus\""},
        {{"-a", "s.qvn", "--trust", "sha256//AbC+/="}, Action::Start, true, false, "s.qvn", ""},
        {{"--trust=SHA256:xyz", "-a", "s.qvn"}, Action::Start, true, false, "s.qvn", ""},
        {{"--trust", "sha256//AbC="}, Action::Refuse, false, false, "?", "needs -a"},
        {{"-a", "s.qvn", "--trust"}, Action::Refuse, false, false, "?", "needs a value"},
        {{"-a", "s.qvn", "--trust", "AbC="}, Action::Refuse, false, false, "?", "sha256//... or"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine commandLine = ParseCommandLine(c.arguments);
        EXPECT_EQ(commandLine.action, c.action);
        if (c.action == Action::Refuse) {
            // A fragment is searched for, so the rest of the message can be reworded without
            // breaking the table.
            EXPECT_NE(commandLine.refusal.find(c.refusalHas), std::string::npos) << commandLine.refusal;
            continue;
        }
        EXPECT_EQ(commandLine.unattended, c.unattended);
        EXPECT_EQ(commandLine.dryRun, c.dryRun);
        EXPECT_EQ(commandLine.projectGiven, c.project != "?");
        // With no project given, the path itself is left unchecked; projectGiven has already told
        // the two cases apart.
        if (c.project != "?") {
            EXPECT_EQ(commandLine.projectPath, c.project);
        }
    }
}

// Covers the options that work on a list of projects or name a variable, and the combinations that
// exclude each other.
TEST(CommandLineTest, SeveralProjectsAWatchAndAPasswordFromTheEnvironment)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> projects; // empty when refused
        bool watch;
        int jobs;
        std::string passwordVariable;
        std::string refusalHas; // empty when accepted
    };
    using V = std::vector<std::string>;
    // The project after the switch heads the list and the others follow: "b.qvn -a a.qvn" gives
    // a.qvn, b.qvn. Jobs default to 1, and the limits are tried on both sides: 32 is accepted, 0
    // and 33 are refused, as is a word. A variable name may begin with an underscore but not with
    // a digit, so "_X1" passes and "1PW" does not; the message then points out that a name is
    // wanted, not the password.
    const std::vector<Case> cases = {
        {{"-a", "a.qvn", "b.qvn", "c.qvn"}, V{"a.qvn", "b.qvn", "c.qvn"}, false, 1, "", ""},
        {{"b.qvn", "-a", "a.qvn", "--jobs", "4"}, V{"a.qvn", "b.qvn"}, false, 4, "", ""},
        {{"-a", "a.qvn", "--jobs=32"}, V{"a.qvn"}, false, 32, "", ""},
        {{"--watch", "site.qvn"}, V{"site.qvn"}, true, 1, "", ""},
        {{"site.qvn", "--watch", "--password-env", "SITE_PW"}, V{"site.qvn"}, true, 1, "SITE_PW", ""},
        {{"-a", "s.qvn", "--password-env=_X1"}, V{"s.qvn"}, false, 1, "_X1", ""},
        {{"-a", "a.qvn", "--jobs", "0"}, {}, false, 0, "", "from 1 to 32"},
        {{"-a", "a.qvn", "--jobs", "33"}, {}, false, 0, "", "from 1 to 32"},
        {{"-a", "a.qvn", "--jobs", "two"}, {}, false, 0, "", "from 1 to 32"},
        {{"a.qvn", "--jobs", "2"}, {}, false, 0, "", "needs -a"},
        {{"--watch", "a.qvn", "b.qvn", "-a"}, {}, false, 0, "", "watches one project"},
        {{"--watch", "-n", "-a", "a.qvn"}, {}, false, 0, "", "choose one"},
        {{"-n", "-a", "a.qvn", "b.qvn"}, {}, false, 0, "", "one project at a time"},
        {{"site.qvn", "--password-env", "PW"}, {}, false, 0, "", "needs -a or --watch"},
        {{"-a", "s.qvn", "--password-env", "hunter2!"}, {}, false, 0, "", "not the password itself"},
        {{"-a", "s.qvn", "--password-env", "1PW"}, {}, false, 0, "", "not the password itself"},
        {{"-a", "s.qvn", "--password-env"}, {}, false, 0, "", "needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine commandLine = ParseCommandLine(c.arguments);
        if (!c.refusalHas.empty()) {
            EXPECT_EQ(commandLine.action, CommandLine::Action::Refuse);
            EXPECT_NE(commandLine.refusal.find(c.refusalHas), std::string::npos) << commandLine.refusal;
            // Leaving here also keeps the refused rows, whose project list is empty, away from the
            // call of front() below, which needs at least one element.
            continue;
        }
        EXPECT_EQ(commandLine.action, CommandLine::Action::Start) << commandLine.refusal;
        EXPECT_EQ(commandLine.projectPaths, c.projects);
        EXPECT_EQ(commandLine.projectPath, c.projects.front());
        EXPECT_EQ(commandLine.watch, c.watch);
        EXPECT_EQ(commandLine.jobs, c.jobs);
        EXPECT_EQ(commandLine.passwordVariable, c.passwordVariable);
    }
}

} // namespace
} // namespace qvn
