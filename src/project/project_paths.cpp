/*
 * Resolves relative paths against the project file's folder, chooses which spelling to keep, and
 * derives the log's path from the project's.
 */
#include "project/project_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace qvn {

bool IsRelativeProjectPath(const std::string& text)
{
    if (text.empty() || text.front() == '/' || text.front() == '\\')
        return false;
    // "C:site" counts as a drive path too, even without a slash.
    const bool windowsDrive =
        text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
    return !windowsDrive;
}

std::string ResolvedProjectPath(const std::string& projectPath, const std::string& text)
{
    if (!IsRelativeProjectPath(text))
        return text;
    std::string relative = text;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::error_code error;
    const std::filesystem::path project = std::filesystem::absolute(projectPath, error);
    // Worked on the text alone: "..\www\" beside /home/a/site.qvn becomes "/home/www/".
    std::string joined = (project.parent_path() / relative).lexically_normal().string();
    // Lets "www/" and "www" resolve alike; a lone "/" stays.
    while (joined.size() > 1 && joined.ends_with('/'))
        joined.pop_back();
    return joined;
}

std::string ProjectPathToWrite(const std::string& projectPath, const std::string& resolved,
                               const std::string& asWritten)
{
    // The relative spelling is kept only while it still leads to the resolved path.
    if (IsRelativeProjectPath(asWritten) && ResolvedProjectPath(projectPath, asWritten) == resolved)
        return asWritten;
    return resolved;
}

std::string LogPathFor(const std::string& projectPath)
{
    if (projectPath.size() <= 4)
        return {};
    // Swapping the last four characters would return the project's own path, so "site.log" gets
    // "site.log.log".
    if (projectPath.ends_with(".log"))
        return projectPath + ".log";
    return projectPath.substr(0, projectPath.size() - 4) + ".log";
}

} // namespace qvn
