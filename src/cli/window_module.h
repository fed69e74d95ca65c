#pragma once

#include "cli/program.h"

#include <string>

namespace qvn {

// The window lives in a module of its own that links Qt, loaded only when a window is to open,
// so that runs without one start as fast as a plain tool and need no Qt library at all.
inline constexpr const char* kWindowModuleName = "quorvane-window.so";
inline constexpr const char* kWindowModuleEntry = "QuorvaneRunWindow";
using WindowModuleEntry = int (*)(int argc, char** argv, const StartupRequest* request);
// The module's folder as installed, from the program's own folder.
inline constexpr const char* kInstalledModuleFolder = "../" QVN_MODULE_DIR "/";

// Where the module lies for a program in programFolder: beside it (the build folder), else in
// kInstalledModuleFolder (as installed). Empty when neither holds it.
std::string FindWindowModule(const std::string& programFolder);

// A launcher that loads the module and hands it the request; when the module cannot be found or
// loaded it says why on standard error and gives status 2.
DesktopLauncher WindowModuleLauncher(int argc, char** argv);

} // namespace qvn
