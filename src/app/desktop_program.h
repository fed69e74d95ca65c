#pragma once

#include "cli/command_line.h"

#include <string>

namespace qvn {

// The desktop program: creates the application and the main window, runs the start-up (which
// handles the request: a project to open, or an unattended run that ends the program), then the
// event loop. Returns the exit status. languageFolder: where qvn.lng lies; empty means beside the
// executable.
int RunDesktopProgram(int argc, char** argv, const StartupRequest& request,
                      const std::string& languageFolder = {});

} // namespace qvn
