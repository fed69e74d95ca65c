/*
 * Finds the window's shared library and loads it only when the launcher is called, then passes
 * control to its entry function. A missing or unloadable library ends in a message and a status
 * instead.
 */
#include "cli/window_module.h"

#include "cli/unattended_run.h"
#include "platform/system_info.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace qvn {

std::string FindWindowModule(const std::string& programFolder)
{
    // The empty entry comes first, so a module beside the program wins over an installed one. The
    // parts are joined as they are, so programFolder must end with a slash.
    for (const char* below : {"", kInstalledModuleFolder}) {
        const std::string path = programFolder + below + kWindowModuleName;
        if (::access(path.c_str(), R_OK) == 0)
            return path;
    }
    return {};
}

DesktopLauncher WindowModuleLauncher(int argc, char** argv)
{
    // Only the argv pointer is copied, so the array must outlive the launcher.
    return [argc, argv](const StartupRequest& request) {
        const std::string folder = ProgramFolder();
        const std::string path = FindWindowModule(folder);
        if (path.empty()) {
            std::fprintf(stderr,
                         "Quorvane: the window cannot open: %s is missing beside %s and in %s%s; "
                         "reinstall the program. Runs without a window still work: quorvane -a site.qvn\n",
                         kWindowModuleName, folder.c_str(), folder.c_str(), kInstalledModuleFolder);
            return kRunImpossible;
        }
        // Kept loaded to the end of the process: Qt's exit handlers live in it.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // RTLD_NOW makes unresolved functions fail at loading, not in the open window. A missing
        // entry also gives null, and dlerror() below explains either case.
        const auto entry =
            module ? reinterpret_cast<WindowModuleEntry>(::dlsym(module, kWindowModuleEntry)) : nullptr;
        if (!entry) {
            std::fprintf(stderr,
                         "Quorvane: the window cannot open: %s cannot be loaded (%s); reinstall the program. "
                         "Runs without a window still work: quorvane -a site.qvn\n",
                         path.c_str(), ::dlerror());
            return kRunImpossible;
        }
        return entry(argc, argv, &request);
    };
}

} // namespace qvn
