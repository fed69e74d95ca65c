#include "cli/program.h"

#include "cli/compare_run.h"
#include "cli/console_screen.h"
#include "cli/unattended_run.h"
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

void Tell(const std::string& text)
{
    std::fprintf(stderr, "Quorvane: %s\n", text.c_str());
}

// A dry run's standard output is its plan alone, without Update's own lines.
class PlanOnlyScreen final : public ConsoleScreen {
  public:
    void logLineWritten(const std::string&) override {}
};

// The run for cron: no window and no QApplication, so it needs no display at all.
int RunWithoutWindow(const CommandLine& commandLine)
{
    if (!commandLine.projectGiven) {
        Tell("no project file given. Usage: quorvane -a path/to/site.qvn");
        return kRunImpossible;
    }
    const std::unique_ptr<ConsoleScreen> screen = commandLine.dryRun || commandLine.compare
                                                      ? std::make_unique<PlanOnlyScreen>()
                                                      : std::make_unique<ConsoleScreen>();
    InitSystemInfo();
    // A fault in the language file shows its text on standard error and ends the process here.
    LanguageCatalogue language(*screen);
    language.LanguageOpen("Quorvane", ProgramVersion(), "main", "qvn.lng");
    language.LanguageLoadTexts();
    Workspace ws(*screen, *screen, language);
    const int status =
        commandLine.compare
            ? RunCompare(ws, commandLine.projectPath, commandLine.apply, commandLine.trustedKey, stdout)
        : commandLine.dryRun ? RunDryRun(ws, commandLine.projectPath, stdout)
                             : RunUnattended(ws, commandLine.projectPath, commandLine.trustedKey);
    screen->finish();
    return status;
}

} // namespace

int RunProgram(const std::vector<std::string>& arguments, const DesktopLauncher& openWindow)
{
    const CommandLine commandLine = ParseCommandLine(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::Refuse:
        Tell(commandLine.refusal + " See quorvane --help.");
        return kRunImpossible; // 2, as for any other usage error
    case CommandLine::Action::Help:
        std::fputs(UsageText().c_str(), stdout);
        return EXIT_SUCCESS;
    case CommandLine::Action::Version:
        InitSystemInfo();
        std::printf("quorvane %s\n", ProgramVersion().c_str());
        return EXIT_SUCCESS;
    case CommandLine::Action::Start:
        break;
    }
    // -a and --compare never ask: a window found by chance (a user manager's DISPLAY) would wait on
    // a question nobody sees while holding the project's lock.
    if (commandLine.unattended || commandLine.compare)
        return RunWithoutWindow(commandLine);
    const bool display = DisplayAvailable();
    if (!display && (!openWindow || RequestedQtPlatform().empty())) {
        Tell("no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open. "
             "To run a project without a window: quorvane -a path/to/site.qvn");
        return kRunImpossible;
    }
    if (!openWindow) {
        Tell("this build has no window. To run a project without one: quorvane -a path/to/site.qvn");
        return kRunImpossible;
    }
    return openWindow(StartupRequestFor(commandLine));
}

} // namespace qvn
