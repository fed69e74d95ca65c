#include "cli/program.h"

#include "cli/console_screen.h"
#include "cli/unattended_run.h"
#include "lang/language_catalogue.h"
#include "platform/system_info.h"
#include "project/workspace.h"

#include <cstdio>
#include <cstdlib>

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

// The run for cron: no window and no QApplication, so it needs no display at all.
int RunWithoutWindow(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2) {
        Tell("no project file given. Usage: quorvane -a path/to/site.qvn");
        return kRunImpossible;
    }
    ConsoleScreen screen;
    InitSystemInfo();
    // A fault in the language file shows its text on standard error and ends the process here.
    LanguageCatalogue language(screen);
    language.LanguageOpen("Quorvane", ProgramVersion(), "main", "qvn.lng");
    language.LanguageLoadTexts();
    Workspace ws(screen, language);
    const int status = RunUnattended(ws, arguments[1]);
    screen.finish();
    return status;
}

} // namespace

int RunProgram(const std::vector<std::string>& arguments, const DesktopLauncher& openWindow)
{
    const bool unattended = !arguments.empty() && IsUnattendedSwitch(arguments[0]);
    const bool display = DisplayAvailable();
    if (unattended && (!openWindow || !display))
        return RunWithoutWindow(arguments);
    if (!display && (!openWindow || RequestedQtPlatform().empty())) {
        Tell("no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open. "
             "To run a project without a window: quorvane -a path/to/site.qvn");
        return kRunImpossible;
    }
    if (!openWindow) {
        Tell("this build has no window. To run a project without one: quorvane -a path/to/site.qvn");
        return kRunImpossible;
    }
    return openWindow(ParseStartupArguments(arguments));
}

} // namespace qvn
