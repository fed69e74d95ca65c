#pragma once

#include "cli/command_line.h"

#include <functional>
#include <string>
#include <vector>

namespace qvn {

// Opens the window for the request and runs it to its end; gives the exit status.
using DesktopLauncher = std::function<int(const StartupRequest& request)>;

// The program from its arguments (without the program name): the unattended run without a
// window when there is no display, else the window through openWindow. A build without the
// window passes an empty launcher and runs every "-a" without one.
int RunProgram(const std::vector<std::string>& arguments, const DesktopLauncher& openWindow);

} // namespace qvn
