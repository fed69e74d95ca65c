#include "app/command_line.h"
#include "app/console_screen.h"
#include "app/desktop_program.h"
#include "app/unattended_run.h"
#include "lang/language_catalogue.h"
#include "platform/system_info.h"
#include "project/workspace.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
        return qvn::kRunImpossible;
    }
    qvn::ConsoleScreen screen;
    qvn::InitSystemInfo();
    // A fault in the language file shows its text on standard error and ends the process here.
    qvn::LanguageCatalogue language(screen);
    language.LanguageOpen("Quorvane", qvn::ProgramVersion(), "main", "qvn.lng");
    language.LanguageLoadTexts();
    qvn::Workspace ws(screen, language);
    const int status = qvn::RunUnattended(ws, arguments[1]);
    screen.finish();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool unattended = !arguments.empty() && qvn::IsUnattendedSwitch(arguments[0]);
    if (!DisplayAvailable()) {
        if (unattended)
            return RunWithoutWindow(arguments);
        if (RequestedQtPlatform().empty()) {
            Tell("no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open. "
                 "To run a project without a window: quorvane -a path/to/site.qvn");
            return qvn::kRunImpossible;
        }
    }
    return qvn::RunDesktopProgram(argc, argv, qvn::ParseStartupArguments(arguments));
}
