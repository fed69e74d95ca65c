#pragma once

#include "local/site_boundary.h"
#include "local/site_rules.h"
#include "project/workspace.h"
#include "scan/update_summary.h"

#include <cstdint>
#include <string>

namespace qvn {

// Update (F5): marks every stored entry whose file changed Modified and every one that has gone
// Remove, then appends what the local folder holds and the table does not, marked Modified.
// Never talks to the server. A local folder that does not exist changes nothing. What cannot be
// looked at, or lies outside the local folder, keeps its entries as they are and is told on a
// "skip " line; the project's own files are never part of the site.
// The files are checksummed on that many threads; what the run logs and changes does not depend on
// it.
// Gives back what it did and how it ended.
//
// What the rules exclude (the project's patterns and the .qvnignore files) is not part of the site:
// an excluded folder is not looked into, an excluded file is not added, and an entry that becomes
// excluded leaves the table with an "exclude " line (or, with deleteExcluded, is marked Remove).
UpdateSummary RunUpdateCommand(Workspace& ws, int checksumThreads);
UpdateSummary RunUpdateCommand(Workspace& ws);

// The rules of the project's local folder as Update holds them against the disk.
SiteRules ProjectSiteRules(const ProjectSettings& settings);
// What Update may take from the disk: the local folder without the project's own files.
SiteBoundary ProjectSiteBoundary(const ProjectSettings& settings);

// A found full path without the local folder and the one separator behind it: the stored form.
std::string RelativeName(const Workspace& ws, const std::string& path);

// Appends an entry for the file or folder at path (Unchanged, fingerprint from the disk, name in
// lower case when asked). False when the path is neither, for example because it has vanished;
// for a file that is there but cannot be read, unreadable (when given) tells why.
bool AddFoundEntry(Workspace& ws, const std::string& path, bool toLowerCase,
                   std::string* unreadable = nullptr);

} // namespace qvn
