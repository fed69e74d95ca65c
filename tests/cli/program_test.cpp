// The quorvane program itself, started with a controlled environment and no display.
#include "cli/unattended_run.h"
#include "cli/window_module.h"
#include "cli_site.h"
#include "platform/system_info.h"
#include "program_runner.h"
#include "project/project_file.h"
#include "support/test_certificates.h"
#include "support/test_workspace.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qvn::test {
namespace {

// Each test gets a site of its own, and the program runs as a child process with the environment
// of a cron job. Tests that need more variables, a terminal or another site call RunProgram
// directly.
class ProgramTest : public testing::Test {
  protected:
    ProgramRun run(const std::vector<std::string>& arguments, const std::string& program = QVN_PROGRAM) const
    {
        return RunProgram(program, arguments, CronEnvironment(site), site.dir);
    }

    CliSite site;
};

// The log file's lines, as standard output carries them.
std::string LogAsPrinted(const std::string& logPath)
{
    std::string text = ReadWholeFile(logPath);
    // The search goes on from the line feed just put in, which cannot start another match, so one
    // pass converts every line.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, "\n");
    return text;
}

TEST_F(ProgramTest, WithoutADisplayAnythingButARunnableProjectEndsWithStatusTwo)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* told;
    };
    // A folder with a project's name must be refused like a missing file.
    const std::string folder = site.dir.makeFolder("folder.qvn");
    // The project has not been written, so its path names a file that does not exist. Without -a
    // the program wants a window and fails on the display first; with -a it gets as far as the
    // missing file.
    for (const Case& c : {Case{{}, "no display found"}, Case{{site.project}, "no display found"},
                          Case{{"/A"}, "no project file given"}, Case{{"-a", site.project}, "does not exist"},
                          Case{{"/a", folder}, "does not exist"}}) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, kRunImpossible);
        EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // A refused start must not leave a new project behind either.
    EXPECT_FALSE(std::filesystem::exists(site.project));
}

TEST_F(ProgramTest, OptionsAnswerOrAreRefusedWithoutTouchingTheProject)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string out;    // exactly, or its start when it ends in "..."
        const char* errHas; // "" for an empty standard error
        int status;
    };
    InitSystemInfo();
    // Nothing listens on this port, so a case that goes as far as connecting fails at once. Among
    // these only --compare with an existing project does; its message names the address.
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password);
    const std::string before = ReadWholeFile(site.project);
    const std::string usage = "Usage: quorvane [PROJECT]\n...";
    const std::string version = "quorvane " + ProgramVersion() + "\n";
    // Help and version win over a run named on the same line, before or after them. A mistyped
    // option must stop the run, or "--dyr-run" would upload for real. The last case ends with 1
    // although nothing went wrong: the answer is on standard output and standard error stays
    // empty.
    for (const Case& c : {
             Case{{"--help"}, usage, "", 0},
             Case{{"-h", "-a", site.project}, usage, "", 0},
             Case{{"-a", site.project, "--help"}, usage, "", 0},
             Case{{"--version"}, version, "", 0},
             Case{{site.project, "--version"}, version, "", 0},
             Case{{"--bogus"}, "", "unknown option \"--bogus\". See quorvane --help.", 2},
             Case{{"-x", site.project}, "", "unknown option \"-x\"", 2},
             Case{{"-a", site.project, "--dyr-run"}, "", "unknown option \"--dyr-run\"", 2},
             Case{{"-a", site.project, "-N"}, "", "unknown option \"-N\"", 2},
             Case{{"--help=all"}, "", "\"--help\" takes no value", 2},
             Case{{"-n", site.project}, "", "needs -a", 2},
             Case{{"-n", "-a", site.dir.file("missing.qvn")}, "", "does not exist", 2},
             Case{{"-n", "-A"}, "", "no project file given", 2},
             Case{{"--compare", site.project}, "", "the comparison with 127.0.0.1:", 2},
             Case{{"--compare", site.dir.file("missing.qvn")}, "", "does not exist", 2},
             Case{{"--compare"}, "", "\"--compare\" needs a value", 2},
             Case{{"--compare", site.project, "-a", site.project}, "", "a run of its own", 2},
             Case{{"--apply", site.project}, "", "needs --compare", 2},
             Case{{"--check-rules", site.project}, "", "needs the paths to check", 2},
             Case{{"--check-rules", site.project, "index.html"}, "not excluded\tindex.html\n", "", 1},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status);
        // The three dots are cut off and the rest must be the start of the output; for the usage
        // text that is its first line with the line break.
        if (c.out.ends_with("..."))
            EXPECT_TRUE(result.out.starts_with(c.out.substr(0, c.out.size() - 3))) << result.out;
        else
            EXPECT_EQ(result.out, c.out);
        if (*c.errHas == '\0')
            EXPECT_EQ(result.err, "");
        else
            EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
    }
    // Checked once after all cases, since any of them could have changed the project or left a log
    // or a lock file.
    EXPECT_EQ(ReadWholeFile(site.project), before);
    EXPECT_FALSE(std::filesystem::exists(site.log));
    EXPECT_FALSE(std::filesystem::exists(ProjectLockPath(site.project)));
}

TEST_F(ProgramTest, HelpNamesEveryOption)
{
    const ProgramRun result = run({"--help"});
    // The two blanks after the last "--" make it match the entry for the bare marker; without them
    // any long option would do.
    for (const char* option :
         {"-a, /a PROJECT", "-n, --dry-run", "--compare PROJECT", "--apply", "--watch", "--jobs N",
          "--password-env NAME", "--trust KEY", "-h, --help", "--version", "--  "})
        EXPECT_NE(result.out.find(option), std::string::npos) << option << "\n" << result.out;
}

// The operation lines of the log: what a dry run promises.
std::string OperationLines(const std::string& logText)
{
    std::string lines;
    std::istringstream in(logText);
    // getline removes the line break, so it is put back below. The text must already have plain
    // line feeds, or a carriage return would stay at the end of each line.
    for (std::string line; std::getline(in, line);)
        for (const char* tag : {"del   ", "rmdir ", "mkdir ", "put   "})
            if (line.starts_with(tag))
                lines += line + "\n";
    return lines;
}

// The dry run's last line, for a project without rules.
const std::string kNoRules =
    "rules: 0 paths excluded in the local folder, 0 entries excluded from the list, 0 paths protected on "
    "the server\n";

TEST_F(ProgramTest, DryRunPrintsThePlanAndSendsSavesAndLogsNothing)
{
    const auto server = FtpServer::StartScripted(site.serverRoot, site.login, {});
    site.writeProject(*server);
    const std::string lock = ProjectLockPath(site.project);
    // A log with known content: a dry run that wrote to it or replaced it would show.
    site.dir.writeFile("site.log", "the last run\r\n");
    // Runs the program and compares project, log and the number of server commands with their
    // state just before, so it also works after a real run. It returns the printed plan.
    const auto unchangedByDryRun = [&](const std::vector<std::string>& arguments) {
        const std::string project = ReadWholeFile(site.project);
        const std::string log = ReadWholeFile(site.log);
        const std::size_t commands = server->commands().size();
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.exitStatus, kRunClean);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(server->commands().size(), commands) << "nothing reaches the server";
        EXPECT_EQ(ReadWholeFile(site.project), project);
        EXPECT_EQ(ReadWholeFile(site.log), log);
        EXPECT_FALSE(std::filesystem::exists(lock));
        return result.out;
    };

    // A folder comes before what goes into it. The sizes are those of the local files, such as 24
    // bytes for the opening page with its line feed.
    EXPECT_EQ(unchangedByDryRun({"-n", "-a", site.project}),
              "mkdir blog\nmkdir blog\\2024\nput   blog\\2024\\opening.html (24.0 B)\nmkdir css\n"
              "put   css\\site.css (21.0 B)\nput   index.html (16.0 B)\n" +
                  kNoRules);
    EXPECT_TRUE(server->commands().empty());
    EXPECT_TRUE(site.remoteTree().empty());

    ASSERT_EQ(run({"-a", site.project}).exitStatus, kRunClean);
    // The helper expects no lock file after a dry run, so one that the real run may have left has
    // to go first.
    std::filesystem::remove(lock);
    // Removing the folder and changing the style sheet gives the plan one operation of each
    // remaining kind: the file is deleted before its folder is removed, and the sheet is put again
    // with 38 bytes instead of 21.
    std::filesystem::remove_all(site.dir.file("site/blog/2024"));
    site.dir.writeFile("site/css/site.css", "h1 { color: black; }\np { margin: 0; }\n");
    const std::string plan = unchangedByDryRun({"-a", site.project, "--dry-run"});
    EXPECT_EQ(plan,
              "del   blog\\2024\\opening.html\nrmdir blog\\2024\nput   css\\site.css (38.0 B)\n" + kNoRules);
    EXPECT_EQ(unchangedByDryRun({"/A", site.project, "-n"}), plan);

    ASSERT_EQ(run({"-a", site.project}).exitStatus, kRunClean);
    // The rules line is part of the plan but not an operation, so it is added before comparing.
    // The log may hold only the last run here, or the first upload's lines would appear as well.
    EXPECT_EQ(OperationLines(LogAsPrinted(site.log)) + kNoRules, plan)
        << "the run does what the dry run said";
}

TEST_F(ProgramTest, UnattendedRunWithoutAWindowPrintsTheLogAndSavesTheProject)
{
    // Two have a display variable but ask Qt for no real one; the last two name a display, as a
    // user manager passes on, where a window could wait on a question nobody answers.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{},
                                                  {"DISPLAY=:0", "QT_QPA_PLATFORM=offscreen"},
                                                  {"WAYLAND_DISPLAY=wayland-9", "QT_QPA_PLATFORM=minimal"},
                                                  {"DISPLAY=:97"},
                                                  {"WAYLAND_DISPLAY=wayland-97", "QT_QPA_PLATFORM=xcb"}}) {
        SCOPED_TRACE(testing::PrintToString(extra));
        // A new site for every environment: on a shared one the first run would leave nothing to
        // upload for the others.
        CliSite fresh;
        const auto server = FtpServer::StartPyftpdlib(fresh.serverRoot, fresh.login);
        fresh.writeProject(*server);
        const ProgramRun result =
            RunProgram(QVN_PROGRAM, {"-A", fresh.project}, CronEnvironment(fresh, extra), fresh.dir);
        EXPECT_EQ(result.exitStatus, kRunClean) << result.err;
        EXPECT_EQ(result.err, "");
        // The upload of a file in a subfolder must appear, so that the comparison with the log
        // below cannot succeed on two empty texts.
        EXPECT_NE(result.out.find("\nput   css\\site.css ("), std::string::npos) << result.out;
        EXPECT_EQ(result.out, LogAsPrinted(fresh.log));
        EXPECT_EQ(fresh.remoteTree(), fresh.localTree());
        // The line breaks on both sides make this match a whole line, so "count=50" would not
        // pass. It shows that the list was saved after the run.
        EXPECT_NE(ReadWholeFile(fresh.project).find("\r\ncount=5\r\n"), std::string::npos);
    }
}

TEST_F(ProgramTest, OnATerminalTheStatusLineIsOneProgressLineClearedAtTheEnd)
{
    Terminal terminal;
    // Without a pseudo-terminal the program would have no terminal to draw on, so the test stops
    // here.
    ASSERT_TRUE(terminal.opened());
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);

    const ProgramRun result =
        RunProgram(QVN_PROGRAM, {"-a", site.project}, CronEnvironment(site), site.dir, &terminal);
    EXPECT_EQ(result.exitStatus, kRunClean);
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.front(), '\r');
    EXPECT_EQ(result.err.find('\n'), std::string::npos) << "no line of its own";
    // Finds the last visible character; everything behind it is padding and the final wiping.
    const std::size_t lastText = result.err.find_last_not_of(" \r");
    ASSERT_NE(lastText, std::string::npos);
    const std::size_t clearing = result.err.find('\r', lastText);
    ASSERT_NE(clearing, std::string::npos);
    // From the carriage return after the last text, the output must be that return, blanks, and
    // one more return. For "\rfertig\r      \r" the size is 15 and the wiping starts at 7, which
    // leaves 15 - 7 - 2 = 6 blanks.
    EXPECT_EQ(result.err.substr(clearing), "\r" + std::string(result.err.size() - clearing - 2, ' ') + "\r")
        << "the last status text is wiped";
    EXPECT_EQ(site.remoteTree(), site.localTree());
}

TEST_F(ProgramTest, UploadThatFailsEndsWithStatusOne)
{
    // The project is valid but nobody listens on its port, so the run gets through comparing the
    // local folder and fails at the connection.
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password);
    const ProgramRun result = run({"-a", site.project});
    EXPECT_EQ(result.exitStatus, kRunWithErrors);
    EXPECT_NE(result.out.find("\nERROR: "), std::string::npos) << result.out;
    // The failed upload does not lose the list: the project is saved with its entries all the
    // same.
    EXPECT_NE(ReadWholeFile(site.project).find("\r\ncount=5\r\n"), std::string::npos);
}

// Without a window an unknown certificate is never trusted: the run ends before the login and
// names the key; --trust with exactly that key pins it in the project and runs.
TEST_F(ProgramTest, UnknownCertificateIsRefusedUntilTrustedOnTheCommandLine)
{
    const CertificateFiles& certificate = SharedTestCertificates().selfSigned();
    ScriptedFaults faults;
    // The server keeps a pointer to the certificate; the shared one is held by reference here and
    // not copied.
    faults.tls = &certificate;
    const auto server = FtpServer::StartScripted(site.serverRoot, site.login, faults);
    site.writeProject(*server);
    std::string text = ReadWholeFile(site.project);
    // The transport setting goes in front of [files], so that it is not read as part of that
    // section.
    text.insert(text.find("[files]"), "transport=ftps\r\n");
    site.dir.writeFile("site.qvn", text);

    const ProgramRun refused = run({"-a", site.project});
    EXPECT_EQ(refused.exitStatus, kRunWithErrors);
    // The refusal prints the option with the key, ready to be passed on as in the second run
    // below.
    EXPECT_NE(refused.out.find("--trust " + certificate.publicKeyPin), std::string::npos) << refused.out;
    const auto commands = server->commands();
    // The server records its commands, so this proves that neither the user name nor the password
    // was sent before the certificate was accepted.
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), [](const std::string& c) {
        return c.starts_with("USER") || c.starts_with("PASS");
    })) << testing::PrintToString(commands);
    // Being refused must not store the key, or the next run would accept it without anyone's
    // consent.
    EXPECT_EQ(ReadWholeFile(site.project).find("tlspin="), std::string::npos);

    const ProgramRun trusted = run({"-a", site.project, "--trust", certificate.publicKeyPin});
    EXPECT_EQ(trusted.exitStatus, kRunClean) << trusted.out << trusted.err;
    EXPECT_EQ(site.remoteTree(), site.localTree());
    EXPECT_NE(ReadWholeFile(site.project).find("\r\ntlspin=" + certificate.publicKeyPin + "\r\n"),
              std::string::npos);
    EXPECT_EQ(run({"-a", site.project}).exitStatus, kRunClean); // pinned from now on
}

TEST_F(ProgramTest, OverlappingRunEndsWithStatusThreeAndChangesNothing)
{
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password);
    const std::string before = ReadWholeFile(site.project);
    // O_CLOEXEC closes the descriptor when the program starts. The lock belongs to the open file
    // that parent and child share after the fork, so an inherited copy would keep it held.
    const int held = open(site.project.c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive lock that does not wait: should it be taken already, the test fails here
    // instead of hanging.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    const ProgramRun result = run({"/a", site.project});
    // Released before the checks, since the program has ended by now and the lock has served its
    // purpose.
    close(held);
    EXPECT_EQ(result.exitStatus, kRunProjectBusy);
    EXPECT_NE(result.err.find("another Quorvane"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadWholeFile(site.project), before);
    // The second run stopped before it opened a log, so the first run's log would not be disturbed
    // either.
    EXPECT_FALSE(std::filesystem::exists(site.log));
}

// The lock lies on the project file itself: deleting whatever lies beside it, or the holder's own
// saves putting a new project file in place, lets no second run in beside the first.
TEST_F(ProgramTest, NothingDeletedOrSavedMeanwhileLetsASecondRunBesideTheFirst)
{
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password);
    // Each entry is something that can happen while a run holds the lock, with the text that names
    // it in a failure. The actions get the holder's workspace, because its saves are part of the
    // question.
    const std::vector<std::pair<const char*, std::function<void(TestWorkspace&)>>> meanwhile = {
        {"the lock file of older versions deleted",
         [&](TestWorkspace&) {
             site.dir.writeFile("site.qvn.lock", "");
             std::filesystem::remove(ProjectLockPath(site.project));
         }},
        {"the holder saved", [](TestWorkspace& holder) { ASSERT_TRUE(WriteProject(holder.ws)); }},
        {"the holder saved twice, the log deleted",
         [&](TestWorkspace& holder) {
             ASSERT_TRUE(WriteProject(holder.ws));
             ASSERT_TRUE(WriteProject(holder.ws));
             std::filesystem::remove(site.log);
         }},
    };
    for (const auto& [what, act] : meanwhile) {
        TestWorkspace holder;
        holder.ws.settings.projectPath = site.project;
        // Read before any saving, so that WriteProject writes back this project's contents and not
        // those of an empty workspace.
        ASSERT_TRUE(ReadProject(holder.ws));
        // Declared outside the block because it is compared after the lock has been released.
        std::string before;
        {
            // The lock lasts until the end of this block, so both the action and the second run
            // happen while it is held.
            const ProjectLock held(site.project);
            ASSERT_TRUE(held.held());
            act(holder);
            // Taken after the action, as a save by the holder may rewrite the file; only what the
            // second run does counts.
            before = ReadWholeFile(site.project);
            const ProgramRun result = run({"/a", site.project});
            EXPECT_EQ(result.exitStatus, kRunProjectBusy) << what << "\n" << result.err;
            EXPECT_NE(result.err.find("another Quorvane"), std::string::npos) << what << "\n" << result.err;
        }
        EXPECT_EQ(ReadWholeFile(site.project), before) << what << ": the second run changed nothing";
        EXPECT_FALSE(std::filesystem::exists(site.log)) << what;
        // This shows that the refusal came from the lock being held and not from something the
        // action left behind.
        const ProjectLock next(site.project);
        EXPECT_TRUE(next.held()) << what << ": free again once the holder lets go";
    }
}

TEST_F(ProgramTest, FaultyLanguageFileEndsWithStatusTwoBeforeTouchingTheProject)
{
    // The program looks for its language file beside itself, so it runs from a copy.
    const std::string program = site.dir.makeFolder("bin") + "/quorvane";
    // The copy keeps the permissions of the original, so it can be started.
    std::filesystem::copy_file(QVN_PROGRAM, program);
    // The file names one language and selects it, but holds nothing else.
    site.dir.writeFile("bin/qvn.lng", "[language]\r\nlang0=English\r\nlangSelected=0\r\n");
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password);
    const std::string before = ReadWholeFile(site.project);

    const ProgramRun result = run({"-a", site.project}, program);
    EXPECT_EQ(result.exitStatus, kRunImpossible);
    EXPECT_NE(result.err.find("Quorvane"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    // The language file is judged first, so the valid project stays as it was and no connection is
    // tried.
    EXPECT_EQ(ReadWholeFile(site.project), before);
}

// The window's code is a module of its own: runs without a window load no Qt library at all.
TEST_F(ProgramTest, RunsWithoutAWindowLoadNoQtLibrary)
{
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password);
    // One run each for information only, for a plan and for a refused project; none of them needs
    // the window.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--version"},
                                                      {"--help"},
                                                      {"-n", "-a", site.project},
                                                      {"-a", "/nonexistent.qvn"}}) {
        // With LD_DEBUG=libs the dynamic loader of glibc reports on standard error which libraries
        // it looks for and loads.
        const ProgramRun result =
            RunProgram(QVN_PROGRAM, arguments, CronEnvironment(site, {"LD_DEBUG=libs"}), site.dir);
        // Makes the next check meaningful: without the loader's report the Qt name would be absent
        // as well. libcurl is expected in all of these runs.
        EXPECT_NE(result.err.find("libcurl"), std::string::npos) << "the loader said what it loaded";
        EXPECT_EQ(result.err.find("libQt6"), std::string::npos) << arguments.back() << ":\n" << result.err;
    }
}

#ifdef QVN_WITH_WINDOW
// A program whose window module went missing says so when a window is to open, and what still works.
TEST_F(ProgramTest, WindowWithoutItsModuleIsRefusedWithTheReason)
{
    // parent_path() leaves out the final slash, which is added because the folder is put directly
    // in front of file names below.
    const std::string buildFolder = std::filesystem::path(QVN_PROGRAM).parent_path().string() + "/";
    // Proves that the search works where the module exists, so the empty result for the copy's
    // folder further down really means it is missing.
    ASSERT_FALSE(FindWindowModule(buildFolder).empty()) << "the build puts the module beside the program";
    const std::string program = site.dir.makeFolder("bin") + "/quorvane";
    std::filesystem::copy_file(QVN_PROGRAM, program);
    // The language file goes along, or the copy would lack two things and might stop at the other
    // one.
    std::filesystem::copy_file(buildFolder + "qvn.lng", site.dir.file("bin/qvn.lng"));
    EXPECT_EQ(FindWindowModule(site.dir.file("bin/")), "");

    const ProgramRun result =
        RunProgram(program, {}, CronEnvironment(site, {"QT_QPA_PLATFORM=offscreen"}), site.dir);
    EXPECT_EQ(result.exitStatus, kRunImpossible);
    EXPECT_NE(result.err.find("quorvane-window.so is missing"), std::string::npos) << result.err;
    // The message must also name the way that still works, a run without a window.
    EXPECT_NE(result.err.find("quorvane -a site.qvn"), std::string::npos) << result.err;
}
#endif

} // namespace
} // namespace qvn::test
