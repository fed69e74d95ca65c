/*
 * Walks the local folder under the exclude rules, then holds the known entries and the found paths
 * against the protect patterns. The excluded list is finished and sorted before the protect step
 * begins. Without protect patterns the result ends there and still counts as complete.
 */
#include "scan/rules_preview.h"

#include "local/folder_walk.h"
#include "local/site_rules.h"
#include "local/unicode_text.h"
#include "scan/update_command.h"

#include <algorithm>
#include <unordered_set>

namespace qvn {

namespace {

// How often the look over the entries asks whether to stop.
constexpr std::size_t kEntriesBetweenStops = 4096;

void SortByName(std::vector<RuledPath>& paths)
{
    std::sort(paths.begin(), paths.end(),
              [](const RuledPath& a, const RuledPath& b) { return a.name < b.name; });
}

} // namespace

RulesPreview PreviewRules(const ProjectSettings& settings, const std::vector<KnownPath>& known,
                          const std::function<bool()>& stopRequested)
{
    RulesPreview preview;
    if (settings.localFolder.empty())
        return preview;
    SiteRules rules = ProjectSiteRules(settings);
    const SiteBoundary boundary = ProjectSiteBoundary(settings);
    FolderWalk walk(settings.localFolder, false, &boundary, &rules, true);
    while (walk.step()) {
        // Exclusions are copied only after the walk, so stopping here returns both lists empty.
        if (stopRequested()) {
            preview.complete = false;
            return preview;
        }
    }
    // Entry 0 is the local folder with its separator: for "C:\site\" base is 8, and
    // "C:\site\img\a.png" becomes "img\a.png".
    const std::size_t base = walk.folders.entries.empty() ? 0 : walk.folders.entries[0].size();
    const auto relative = [base](const std::string& path) {
        return path.substr(std::min(base, path.size()));
    };
    for (const WalkExclusion& excluded : walk.excluded)
        preview.excluded.push_back({relative(excluded.path), excluded.folder, RuleReference(*excluded.rule)});
    SortByName(preview.excluded);

    const ServerProtection protection = ProjectProtection(settings);
    if (protection.empty())
        return preview;
    std::unordered_set<std::string> seen;
    for (std::size_t at = 0; at < known.size(); ++at) {
        // Asks at entries 0, 4096, 8192 and so on; a stop leaves the protected list partial and
        // unsorted.
        if (at % kEntriesBetweenStops == 0 && stopRequested()) {
            preview.complete = false;
            return preview;
        }
        const KnownPath& path = known[at];
        // Recorded whether protected or not, so the found paths below don't report the same name
        // again.
        seen.insert(path.name);
        if (const IgnoreRule* rule = protection.protectedBy(path.name, path.folder))
            preview.protectedPaths.push_back({path.name, path.folder, RuleReference(*rule)});
    }
    const auto look = [&](std::string name, bool folder) {
        // With toLowerCase, a found "Img\A.png" counts as the known "img\a.png"; a path not yet
        // seen is reported in its spelling on the disk.
        if (seen.contains(settings.toLowerCase ? LowerCase(name) : name))
            return;
        if (const IgnoreRule* rule = protection.protectedBy(name, folder))
            preview.protectedPaths.push_back({std::move(name), folder, RuleReference(*rule)});
    };
    // Starts at 1 because entry 0, the local folder itself, has no relative name.
    for (std::size_t at = 1; at < walk.folders.entries.size(); ++at) {
        std::string name = relative(walk.folders.entries[at]);
        name.pop_back(); // the separator at its end
        look(std::move(name), true);
    }
    for (const FoundFile& file : walk.files)
        look(relative(FoundFilePath(walk.folders, file)), false);
    SortByName(preview.protectedPaths);
    return preview;
}

} // namespace qvn
