#pragma once

#include "platform/string_list.h"

#include <string>
#include <vector>

namespace qvn {

// Splits a Windows-style command-line text into arguments (quotes group, blanks separate).
// On Linux the arguments arrive already split; this serves text command lines.
StringList SplitCommandLine(const std::string& commandLine);

// What the arguments ask of the start-up.
struct StartupRequest {
    enum class Kind {
        None,       // start without a project
        Open,       // open projectPath and go on interactively
        Unattended, // open projectPath, Update, upload, save, end
    };
    Kind kind = Kind::None;
    std::string projectPath;
};

// "/a" or "-a" in any case: the switch of the unattended run.
bool IsUnattendedSwitch(const std::string& argument);

// "/a" or "-a" (any case) followed by an existing project file is an unattended run; a first
// argument that names an existing file is a project to open; anything else asks nothing.
StartupRequest ParseStartupArguments(const std::vector<std::string>& arguments);

} // namespace qvn
