#include "cli/command_line.h"

#include "platform/file_ops.h"

#include <algorithm>
#include <cctype>

namespace qvn {

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string TrimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string AsciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

StringList SplitCommandLine(const std::string& commandLine)
{
    StringList arguments;
    StringListInit(arguments);
    const std::string text = TrimBlanks(commandLine);
    if (!text.empty()) {
        // An argument counts as begun before the first character, so a leading tab, CR or LF
        // yields an empty first argument.
        bool begun = true;
        bool insideQuotes = false;
        std::string argument;
        for (const char c : text) {
            if (c == '"') {
                insideQuotes = !insideQuotes;
                if (insideQuotes)
                    begun = true;
            } else if (IsSeparator(c) && !insideQuotes) {
                if (begun) {
                    StringListAdd(arguments, argument);
                    argument.clear();
                    begun = false;
                }
            } else {
                begun = true;
                argument += c;
            }
        }
        if (begun)
            StringListAdd(arguments, argument);
    }
    StringListTrim(arguments);
    return arguments;
}

bool IsUnattendedSwitch(const std::string& argument)
{
    const std::string lower = AsciiLower(argument);
    return lower == "/a" || lower == "-a";
}

StartupRequest ParseStartupArguments(const std::vector<std::string>& arguments)
{
    StartupRequest request;
    if (arguments.empty())
        return request;
    if (IsUnattendedSwitch(arguments[0])) {
        if (arguments.size() >= 2 && FileExists(arguments[1])) {
            request.kind = StartupRequest::Kind::Unattended;
            request.projectPath = arguments[1];
        }
        return request;
    }
    if (FileExists(arguments[0])) {
        request.kind = StartupRequest::Kind::Open;
        request.projectPath = arguments[0];
    }
    return request;
}

} // namespace qvn
