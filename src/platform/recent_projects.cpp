/*
 * Keeps a short list of paths as numbered keys of one profile section, where key 1 is the front of
 * the list. Reading and writing go through the file, while the two list functions only change a
 * copy in memory, so a caller has to write their result to keep it.
 */
#include "platform/recent_projects.h"

#include "platform/file_ops.h"
#include "platform/file_replacement.h"
#include "platform/profile_reader.h"
#include "platform/user_config.h"

#include <algorithm>

namespace qvn {

namespace {

constexpr const char* kSection = "recent";
constexpr std::int32_t kValueCapacity = 4096;

std::string RecentFile(const std::string& folder)
{
    return (folder.empty() ? UserConfigFolder() : folder) + "/recent.ini";
}

// A path that would end its line in the file, or read back otherwise, cannot be kept.
bool Keepable(const std::string& path)
{
    // The size limit matches the reader, which cuts a value at 4095 characters, and blanks at
    // either end would be trimmed on reading.
    return !path.empty() && path.size() < static_cast<std::size_t>(kValueCapacity) &&
           path.find_first_of("\r\n") == std::string::npos && path.front() != ' ' && path.back() != ' ';
}

} // namespace

std::vector<std::string> ReadRecentProjects(const std::string& folder)
{
    const ProfileFile file = ProfileFile::Load(RecentFile(folder));
    std::vector<std::string> paths;
    for (std::size_t i = 1; i <= kMostRecentProjects; ++i) {
        const std::string path = file.value(kSection, std::to_string(i), kValueCapacity);
        // A missing number is skipped and does not end the list; of equal paths the one with the
        // lowest number stays.
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    return paths;
}

WithReason<> WriteRecentProjects(const std::vector<std::string>& paths, const std::string& folder)
{
    if (WithReason<> made = MakePrivateFolders(folder.empty() ? UserConfigFolder() : folder); !made)
        return made;
    std::string text = "[recent]\r\n";
    std::size_t number = 0;
    for (const std::string& path : paths)
        if (Keepable(path) && number < kMostRecentProjects)
            text += std::to_string(++number) + "=" + path + "\r\n";
    return ReplaceFileContents(RecentFile(folder), text);
}

std::vector<std::string> WithRecentProject(std::vector<std::string> paths, const std::string& path)
{
    // Removing the path first moves a known one to the front instead of listing it twice; with
    // eight others, the insertion makes nine and the last is dropped.
    paths = WithoutRecentProject(std::move(paths), path);
    paths.insert(paths.begin(), path);
    if (paths.size() > kMostRecentProjects)
        paths.resize(kMostRecentProjects);
    return paths;
}

std::vector<std::string> WithoutRecentProject(std::vector<std::string> paths, const std::string& path)
{
    std::erase(paths, path);
    return paths;
}

} // namespace qvn
