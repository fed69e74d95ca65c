/*
 * Turns the program's arguments into one CommandLine, and that into what the window opens with.
 * ParseCommandLine first walks the arguments, letting each option's row in kOptions write its
 * fields and setting the rest aside; then it checks which options go together and gathers the
 * project paths. The second step waits for the last argument because options may come in different
 * orders. A line that fails either step comes back as an action with a text to print, not as an
 * exception. UsageText reads the same table, so a new row is both parsed and listed in the help.
 */
#include "cli/command_line.h"

#include "platform/ascii_text.h"
#include "platform/file_ops.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

namespace qvn {

namespace {

// The parser settles the value by this before it calls apply, so apply sees an empty optional only
// for Nothing, or for ValueIfAny at the end of the line.
enum class Takes {
    Nothing,
    Value,      // the next argument, or "--name=value"
    ValueIfAny, // as Value, but it may be missing at the end of the line
};

using OptionValue = std::optional<std::string>;

// One row of the option table. apply is a plain function pointer, so its lambdas can capture
// nothing and the table can be constexpr; it only records what was given. With anyCase the names
// must be written in lower case, since only the argument is lowered before the two are compared.
struct Option {
    std::string_view names; // blank-separated spellings, as --help shows them
    bool anyCase;           // "/A" and "-A" as well as "/a" and "-a"
    Takes takes;
    std::string_view valueName;
    std::string_view help;
    void (*apply)(CommandLine& commandLine, const OptionValue& value);
};

// The value may be missing: in "site.qvn -a" projectGiven is false after this, and the parser
// takes site.qvn from the other arguments later.
constexpr Option kUnattendedOption = {"-a /a",
                                      true,
                                      Takes::ValueIfAny,
                                      "PROJECT",
                                      "update each PROJECT, upload, save it and end; no display needed",
                                      [](CommandLine& c, const OptionValue& value) {
                                          c.unattended = true;
                                          c.projectGiven = value.has_value();
                                          c.projectPath = value.value_or("");
                                      }};

// The upper limit for --jobs, named in the refusal text as well.
constexpr int kMostJobs = 32;

// 0 for anything but a whole number from 1 to kMostJobs, which the parser then refuses.
int JobsValue(const std::string& text)
{
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    // from_chars stops at the first character that does not fit, hence the test of end: "4x" reads
    // 4 but gives 0. A number too large for int sets error, and "33" fails the limit.
    if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > kMostJobs)
        return 0;
    return jobs;
}

// The shell's rule for a variable name: a letter or "_", then letters, digits and "_".
bool IsVariableName(const std::string& name)
{
    // The cast is needed because isalnum is undefined for negative values, which a char beyond
    // ASCII may have.
    const auto wordChar = [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); };
    return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
           std::all_of(name.begin(), name.end(), wordChar);
}

// One line per option; --help lists them in this order.
constexpr Option kOptions[] = {
    kUnattendedOption,
    {"-n --dry-run", false, Takes::Nothing, "", "with -a: print the upload plan; send, save, log nothing",
     [](CommandLine& c, const OptionValue&) { c.dryRun = true; }},
    {"--compare", false, Takes::Value, "PROJECT",
     "print what differs between PROJECT and its server; no display needed",
     [](CommandLine& c, const OptionValue& value) {
         c.compare = true;
         c.projectGiven = true;
         c.projectPath = value.value_or("");
     }},
    {"--apply", false, Takes::Nothing, "", "with --compare: mark what differs, unmark what is there, save",
     [](CommandLine& c, const OptionValue&) { c.apply = true; }},
    {"--watch", false, Takes::Nothing, "",
     "update and upload PROJECT, then again after each change, until Ctrl+C; no display needed",
     [](CommandLine& c, const OptionValue&) { c.watch = true; }},
    {"--jobs", false, Takes::Value, "N", "with -a and several projects: run N of them at once",
     [](CommandLine& c, const OptionValue& value) { c.jobs = JobsValue(value.value_or("")); }},
    {"--password-env", false, Takes::Value, "NAME",
     "with -a or --watch: the password is in the environment variable NAME; the project keeps none",
     [](CommandLine& c, const OptionValue& value) { c.passwordVariable = value.value_or(""); }},
    {"--trust", false, Takes::Value, "KEY",
     "with -a or --compare: trust the server key KEY (sha256//... or SHA256:..., as an ERROR line gives it)",
     [](CommandLine& c, const OptionValue& value) { c.trustedKey = value.value_or(""); }},
    {"--check-rules", false, Takes::Value, "PROJECT",
     "tell for each PATH that follows (below the local folder) which rule excludes or protects it",
     [](CommandLine& c, const OptionValue& value) {
         c.action = CommandLine::Action::CheckRules;
         c.projectGiven = true;
         c.projectPath = value.value_or("");
     }},
    {"-h --help", false, Takes::Nothing, "", "print this help and end",
     [](CommandLine& c, const OptionValue&) { c.action = CommandLine::Action::Help; }},
    {"--version", false, Takes::Nothing, "", "print the program's version and end",
     [](CommandLine& c, const OptionValue&) {
         // Help wins in either order: --help sets its action unconditionally, and --version leaves
         // it alone once set.
         if (c.action != CommandLine::Action::Help)
             c.action = CommandLine::Action::Version;
     }},
};

bool IsSpelling(const Option& option, std::string_view argument)
{
    const std::string wanted = option.anyCase ? AsciiLower(argument) : std::string(argument);
    std::size_t start = 0;
    while (start < option.names.size()) {
        // Without a further blank, find gives npos and min turns it into the end of the names. For
        // "-n --dry-run" the spellings run from 0 to 2 and from 3 to 12, after which start is 13
        // and the loop ends.
        const std::size_t end = std::min(option.names.find(' ', start), option.names.size());
        if (option.names.substr(start, end - start) == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

// The pointer leads into the static table, so it stays valid; null means that no row spells the
// argument.
const Option* FindOption(std::string_view argument)
{
    for (const Option& option : kOptions)
        if (IsSpelling(option, argument))
            return &option;
    return nullptr;
}

// "-x" and "--xyz" are options; "/x" is a path unless the table spells it, and so is "-" alone.
bool LooksLikeOption(const std::string& argument)
{
    return (argument.size() > 1 && argument[0] == '-') || FindOption(argument) != nullptr;
}

// Nothing parsed so far is carried over: a refused line names no project and has no option set.
CommandLine Refused(std::string text)
{
    CommandLine refused;
    refused.action = CommandLine::Action::Refuse;
    refused.refusal = std::move(text);
    return refused;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine commandLine;
    std::vector<std::string> others;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || !LooksLikeOption(argument)) {
            others.push_back(argument);
            continue;
        }
        // Tested before the lookup, since no row spells "--" and it would be refused as unknown.
        // Directly after an option that takes a value, it is that value instead.
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only a long option is split, at its first "=": "--jobs=4" gives the name "--jobs" and
        // the value "4", while "-a=x" is looked up whole and refused.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const Option* option = FindOption(name);
        // This returns at once, so an unknown option is refused even after --help.
        if (!option)
            return Refused("unknown option " + Quoted(name) + ".");
        OptionValue value;
        if (equals != std::string::npos) {
            if (option->takes == Takes::Nothing)
                return Refused("the option " + Quoted(name) + " takes no value.");
            value = argument.substr(equals + 1);
        } else if (option->takes != Takes::Nothing && i + 1 < arguments.size()) {
            // Whatever follows is the value, so that a path beginning with "-" can follow -a.
            value = arguments[++i];
        } else if (option->takes == Takes::Value) {
            return Refused("the option " + Quoted(name) + " needs a value.");
        }
        // Rows write straight into the result, so a repeated option overwrites itself: "--jobs 2
        // --jobs 4" leaves 4.
        option->apply(commandLine, value);
    }
    // Returns before the checks on combinations, so they do not apply here. The project is in
    // projectPath, where the option's row put it; projectPaths stays empty.
    if (commandLine.action == CommandLine::Action::CheckRules) {
        if (others.empty())
            return Refused("--check-rules needs the paths to check after the project: quorvane --check-rules "
                           "path/to/site.qvn css/site.css.bak.");
        commandLine.paths = std::move(others);
        return commandLine;
    }
    if (commandLine.action != CommandLine::Action::Start)
        return commandLine;
    if (commandLine.dryRun && !commandLine.unattended)
        return Refused("--dry-run shows what an unattended run would do, so it needs -a: quorvane -n -a "
                       "path/to/site.qvn.");
    if (commandLine.compare && (commandLine.unattended || commandLine.dryRun))
        return Refused("--compare is a run of its own: give it without -a and -n, as quorvane --compare "
                       "path/to/site.qvn.");
    if (commandLine.apply && !commandLine.compare)
        return Refused("--apply applies what a comparison with the server found, so it needs --compare: "
                       "quorvane --compare path/to/site.qvn --apply.");
    if (!commandLine.trustedKey.empty() && !commandLine.unattended && !commandLine.compare)
        return Refused("--trust trusts a server key for an unattended run, so it needs -a: quorvane -a "
                       "path/to/site.qvn --trust KEY.");
    // Only the beginning is looked at here; the rest of the key goes on as it was given.
    if (!commandLine.trustedKey.empty() && !commandLine.trustedKey.starts_with("sha256//") &&
        !commandLine.trustedKey.starts_with("SHA256:"))
        return Refused("--trust takes a certificate's key as sha256//... or an SSH host key as SHA256:..., "
                       "exactly as the ERROR line of the refused run gives it.");
    // 0 is JobsValue's answer to an unusable number, as the default is 1. Tested before the need
    // for -a, so "--jobs 0" alone is told about the number.
    if (commandLine.jobs == 0)
        return Refused("--jobs takes how many projects run at once, a number from 1 to " +
                       std::to_string(kMostJobs) + ".");
    // An explicit "--jobs 1" cannot be told from the default, so it passes without -a.
    if (commandLine.jobs != 1 && !commandLine.unattended)
        return Refused(
            "--jobs runs several projects of an unattended run at once, so it needs -a: quorvane -a "
            "a.qvn b.qvn --jobs 2.");
    // The refusal does not repeat the value, so a password typed here by mistake is not shown in
    // the text.
    if (!commandLine.passwordVariable.empty() && !IsVariableName(commandLine.passwordVariable))
        return Refused(
            "--password-env takes the name of an environment variable (letters, digits and \"_\"), "
            "not the password itself: quorvane -a site.qvn --password-env SITE_PASSWORD.");
    if (!commandLine.passwordVariable.empty() && !commandLine.unattended && !commandLine.watch)
        return Refused(
            "--password-env is for a run without anyone at the window, so it needs -a or --watch.");
    // The value of -a goes first, then the other arguments in their order: "a.qvn -a b.qvn c.qvn"
    // gives b.qvn, a.qvn, c.qvn.
    if (commandLine.unattended) {
        if (commandLine.projectGiven)
            commandLine.projectPaths.push_back(commandLine.projectPath);
        commandLine.projectPaths.insert(commandLine.projectPaths.end(), others.begin(), others.end());
    } else if (commandLine.compare) {
        if (commandLine.projectGiven)
            commandLine.projectPaths = {commandLine.projectPath};
    } else if (!others.empty()) {
        commandLine.projectPaths = {others.front()};
    }
    // Set again from the list, so that projectGiven, projectPath and projectPaths agree; for a
    // plain "site.qvn" no option had set the first two.
    commandLine.projectGiven = !commandLine.projectPaths.empty();
    commandLine.projectPath = commandLine.projectGiven ? commandLine.projectPaths.front() : std::string();
    if (commandLine.watch && commandLine.compare)
        return Refused("--compare looks at the server once, --watch keeps uploading: give one of them.");
    if (commandLine.watch && commandLine.dryRun)
        return Refused("--watch uploads each change, --dry-run uploads nothing: choose one.");
    // The number of projects is known only now that the list is built, so this check cannot move
    // up to the other ones on --dry-run.
    if (commandLine.dryRun && commandLine.projectPaths.size() > 1)
        return Refused("--dry-run shows the plan of one project; give it one project at a time.");
    if (commandLine.watch && commandLine.projectPaths.size() > 1)
        return Refused("--watch watches one project; start one quorvane --watch for each.");
    return commandLine;
}

std::string UsageText()
{
    std::string text = "Usage: quorvane [PROJECT]\n"
                       "       quorvane [-n] -a PROJECT [PROJECT...]\n"
                       "       quorvane --watch PROJECT\n"
                       "       quorvane --compare PROJECT [--apply]\n"
                       "       quorvane --check-rules PROJECT PATH...\n"
                       "Keeps a web site's local folder and its folder on an FTP server in step.\n"
                       "Without -a the window opens, with PROJECT (a .qvn file) if one is given.\n\n";
    for (const Option& option : kOptions) {
        std::string names;
        for (char c : option.names)
            names += c == ' ' ? std::string(", ") : std::string(1, c);
        if (!option.valueName.empty())
            names += " " + std::string(option.valueName);
        // Pads to 18 characters, or to two blanks after longer names: "-a, /a PROJECT" has 14 and
        // becomes 18, "--check-rules PROJECT" has 21 and becomes 23, so its help text starts
        // further right.
        names.resize(std::max<std::size_t>(names.size() + 2, 18), ' ');
        text += "  " + names + std::string(option.help) + "\n";
    }
    // "--" is written out by hand because the parser handles it itself, outside the table.
    text += "  --                end of options: a project path starting with \"-\" follows\n\n"
            "Exit status of -a: 0 done, 1 errors in the log or the project not saved,\n"
            "2 the project cannot run, 3 another run holds the project.\n"
            "Exit status of --compare: 0 the server matches, 1 it differs, 2 no comparison.\n"
            "With several projects: one summary line each, and the worst of their statuses\n"
            "(2, then 1, then 3, then 0).\n";
    return text;
}

StartupRequest StartupRequestFor(const CommandLine& commandLine)
{
    StartupRequest request;
    // An empty argument counts as a project given but names none, so the path is tested too and
    // the window starts without a project.
    if (commandLine.action != CommandLine::Action::Start || commandLine.unattended ||
        !commandLine.projectGiven || commandLine.projectPath.empty())
        return request;
    request.kind = StartupRequest::Kind::Open;
    request.projectPath = commandLine.projectPath;
    return request;
}

} // namespace qvn
