#include "cli/program.h"

#include "cli/compare_run.h"
#include "cli/console_screen.h"
#include "cli/rules_check.h"
#include "cli/several_projects.h"
#include "cli/unattended_run.h"
#include "cli/watch_run.h"
#include "lang/language_catalogue.h"
#include "platform/system_info.h"
#include "project/workspace.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qvn {
namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The Qt platform plugin asked for, without its options ("offscreen:fontengine=..." gives "offscreen").
std::string RequestedQtPlatform()
{
    const std::string platform = Environment("QT_QPA_PLATFORM");
    return platform.substr(0, platform.find(':'));
}

bool DisplayAvailable()
{
    const std::string platform = RequestedQtPlatform();
    if (platform == "offscreen" || platform == "minimal")
        return false;
    return !Environment("DISPLAY").empty() || !Environment("WAYLAND_DISPLAY").empty();
}

// Standard output without the log's lines: a dry run's plan alone, or the summary lines of several
// projects, whose logs stay in their own files.
class LogFileOnlyScreen final : public ConsoleScreen {
  public:
    using ConsoleScreen::ConsoleScreen;
    void logLineWritten(const std::string&) override {}
};

UnattendedOptions OptionsOf(const CommandLine& commandLine)
{
    UnattendedOptions options;
    options.trustedKey = commandLine.trustedKey;
    options.passwordVariable = commandLine.passwordVariable;
    return options;
}

void LoadLanguage(LanguageCatalogue& language)
{
    InitSystemInfo();
    // A fault in the language file shows its text on standard error and ends the process here.
    if (const LanguageResult loaded =
            language.LanguageOpenAndLoad("Quorvane", ProgramVersion(), "main", "qvn.lng");
        !loaded)
        language.StopWith(loaded.error());
}

int RunSeveral(const CommandLine& commandLine)
{
    ConsoleScreen screen(stdout, stderr, 0);
    LanguageCatalogue language(screen);
    LoadLanguage(language);
    const UnattendedOptions options = OptionsOf(commandLine);
    return RunSeveralProjects(
        commandLine.projectPaths, commandLine.jobs,
        [&](const std::string& projectPath) {
            // Several progress lines at once would overwrite each other.
            LogFileOnlyScreen quiet(stdout, stderr, 0);
            Workspace ws(quiet, quiet, language);
            UploadOutcome outcome;
            ProjectRunSummary summary;
            summary.status = RunUnattended(ws, projectPath, options, &outcome);
            summary.sent = outcome.filesSent;
            summary.removed = outcome.removed;
            summary.errors = outcome.failed();
            return summary;
        },
        stdout);
}

int RunWatching(const CommandLine& commandLine)
{
    const StopRequests stop;
    WatchScreen screen(stop);
    LanguageCatalogue language(screen);
    LoadLanguage(language);
    Workspace ws(screen, screen, language);
    screen.cancelInto(&ws.cancelRequested);
    const int status = RunWatch(ws, commandLine.projectPath, OptionsOf(commandLine), stop);
    screen.finish();
    return status;
}

// The run for cron: no window and no QApplication, so it needs no display at all.
int RunWithoutWindow(const CommandLine& commandLine)
{
    if (!commandLine.projectGiven) {
        TellOnStandardError(commandLine.watch
                                ? "no project file given. Usage: quorvane --watch path/to/site.qvn"
                                : "no project file given. Usage: quorvane -a path/to/site.qvn");
        return kRunImpossible;
    }
    if (commandLine.watch)
        return RunWatching(commandLine);
    if (commandLine.projectPaths.size() > 1)
        return RunSeveral(commandLine);
    const bool quiet =
        commandLine.dryRun || commandLine.compare || commandLine.action == CommandLine::Action::CheckRules;
    const std::unique_ptr<ConsoleScreen> screen =
        quiet ? std::make_unique<LogFileOnlyScreen>() : std::make_unique<ConsoleScreen>();
    LanguageCatalogue language(*screen);
    LoadLanguage(language);
    Workspace ws(*screen, *screen, language);
    const int status =
        commandLine.action == CommandLine::Action::CheckRules
            ? RunRulesCheck(ws, commandLine.projectPath, commandLine.paths, stdout)
        : commandLine.compare
            ? RunCompare(ws, commandLine.projectPath, commandLine.apply, commandLine.trustedKey, stdout)
        : commandLine.dryRun ? RunDryRun(ws, commandLine.projectPath, stdout, commandLine.passwordVariable)
                             : RunUnattended(ws, commandLine.projectPath, OptionsOf(commandLine));
    screen->finish();
    return status;
}

} // namespace

int RunProgram(const std::vector<std::string>& arguments, const DesktopLauncher& openWindow)
{
    const CommandLine commandLine = ParseCommandLine(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::Refuse:
        TellOnStandardError(commandLine.refusal + " See quorvane --help.");
        return kRunImpossible; // 2, as for any other usage error
    case CommandLine::Action::Help:
        std::fputs(UsageText().c_str(), stdout);
        return EXIT_SUCCESS;
    case CommandLine::Action::Version:
        InitSystemInfo();
        std::printf("quorvane %s\n", ProgramVersion().c_str());
        return EXIT_SUCCESS;
    case CommandLine::Action::CheckRules:
        return RunWithoutWindow(commandLine);
    case CommandLine::Action::Start:
        break;
    }
    // -a and --compare never ask: a window found by chance (a user manager's DISPLAY) would wait on
    // a question nobody sees while holding the project's lock. A watch goes on without anyone at a
    // window too.
    if (commandLine.unattended || commandLine.compare || commandLine.watch)
        return RunWithoutWindow(commandLine);
    const bool display = DisplayAvailable();
    if (!display && (!openWindow || RequestedQtPlatform().empty())) {
        TellOnStandardError(
            "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open. "
            "To run a project without a window: quorvane -a path/to/site.qvn");
        return kRunImpossible;
    }
    if (!openWindow) {
        TellOnStandardError(
            "this build has no window. To run a project without one: quorvane -a path/to/site.qvn");
        return kRunImpossible;
    }
    return openWindow(StartupRequestFor(commandLine));
}

} // namespace qvn
