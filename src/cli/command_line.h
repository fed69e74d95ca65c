#pragma once

#include <string>
#include <vector>

namespace qvn {

// What the arguments ask of the window's start-up.
struct StartupRequest {
    enum class Kind {
        None, // start without a project
        Open, // open projectPath and go on interactively
    };
    Kind kind = Kind::None;
    std::string projectPath;
};

// What the arguments (without the program name) ask for. Options may stand anywhere before "--";
// the project is the value of -a, else the first argument that is no option. After -a every other
// argument that is no option names one more project.
struct CommandLine {
    enum class Action {
        Start,      // the window, or the unattended run with -a
        Help,       // print UsageText() and end
        Version,    // print the version line and end
        Refuse,     // print refusal and end with status 2
        CheckRules, // tell for each of paths whether the rules of projectPath exclude or protect it
    };
    Action action = Action::Start;
    bool unattended = false;      // -a
    bool dryRun = false;          // -n
    bool compare = false;         // --compare: the project against its server, without a window
    bool apply = false;           // --apply: with --compare, set the statuses found and save
    bool watch = false;           // --watch: upload what changes until ended
    int jobs = 1;                 // --jobs: projects of -a run at once
    std::string trustedKey;       // --trust: a server key to trust in this unattended run
    std::string passwordVariable; // --password-env: the environment variable holding the password
    bool projectGiven = false;
    std::string projectPath;               // the first project
    std::vector<std::string> projectPaths; // with -a every project named, the first one included
    std::string refusal;
    std::vector<std::string> paths; // the arguments after --check-rules PROJECT
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints, its option lines made from the option table.
std::string UsageText();

// What the window opens with: a project path given without -a, whether or not it names a file
// (the window says when it does not). -a never reaches the window; refused lines ask nothing.
StartupRequest StartupRequestFor(const CommandLine& commandLine);

} // namespace qvn
