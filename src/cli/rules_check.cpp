/*
 * Tells for each given path which rule excludes, takes back or protects it, without contacting the
 * server. RunRulesCheck reads the project, builds the site rules and the server protection from
 * its settings, and asks both about the path once StoredPath has brought it into the form the
 * rules are asked in.
 */
#include "cli/rules_check.h"

#include "cli/unattended_run.h"
#include "local/site_rules.h"
#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "project/project_file.h"
#include "scan/update_command.h"

#include <algorithm>

namespace qvn {

namespace {

// The path in the stored form below the local folder; empty when it lies outside it.
std::string StoredPath(const std::string& localFolder, std::string path)
{
    if (path.starts_with('/')) {
        // The separator at the end keeps a neighbour out: with the local folder /srv/site,
        // /srv/site2/a is refused, while /srv/site/img/a.png becomes img\a.png. The local folder
        // itself also gives an empty result.
        const std::string base = AddPathSeparator(localFolder);
        if (!path.starts_with(base))
            return {};
        path.erase(0, base.size());
    }
    while (path.starts_with("./"))
        path.erase(0, 2);
    while (path.ends_with('/'))
        path.pop_back();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace

int RunRulesCheck(Workspace& ws, const std::string& projectPath, const std::vector<std::string>& paths,
                  std::FILE* out)
{
    if (!FileExists(projectPath)) {
        std::fprintf(
            stderr,
            "Quorvane: the project file %s does not exist. Give the path of a saved project (.qvn).\n",
            projectPath.c_str());
        return kRunImpossible;
    }
    ws.settings.projectPath = projectPath;
    if (!ReadProject(ws))
        return kRunImpossible;
    SiteRules rules = ProjectSiteRules(ws.settings);
    const ServerProtection protection = ProjectProtection(ws.settings);
    // Starts as "no rule applies". A match turns only 1 into 0, so once a path outside the folder
    // has set kRunImpossible, later matches leave it standing.
    int status = 1;
    for (const std::string& given : paths) {
        const std::string stored = StoredPath(ws.settings.localFolder, given);
        if (stored.empty()) {
            std::fprintf(stderr,
                         "Quorvane: %s is not below the local folder %s; give a path relative to it.\n",
                         given.c_str(), ws.settings.localFolder.c_str());
            status = kRunImpossible;
            continue;
        }
        // StoredPath has dropped a trailing slash, so the path as given is asked: the slash marks
        // a folder even where none exists.
        const bool folder =
            given.ends_with('/') || FolderExists(AddPathSeparator(ws.settings.localFolder) + stored);
        const RuleVerdict verdict = rules.verdictOf(stored, folder);
        if (verdict.rule)
            std::fprintf(out, "%s %s\t%s\n", verdict.excluded() ? "excluded" : "included",
                         RuleReference(*verdict.rule).c_str(), given.c_str());
        else
            std::fprintf(out, "not excluded\t%s\n", given.c_str());
        // Protection is asked apart from exclusion, so one path may print two lines.
        if (const IgnoreRule* rule = protection.protectedBy(stored, folder))
            std::fprintf(out, "protected %s\t%s\n", RuleReference(*rule).c_str(), given.c_str());
        if ((verdict.excluded() || protection.protectedBy(stored, folder)) && status == 1)
            status = 0;
    }
    return status;
}

} // namespace qvn
