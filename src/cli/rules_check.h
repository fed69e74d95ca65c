#pragma once

#include "project/workspace.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qvn {

// quorvane --check-rules PROJECT PATH...: for each path (relative to the project's local folder,
// or absolute inside it) one line on out, as git check-ignore -v gives them: "excluded", "included"
// (a "!" rule took it back), "protected" or "not excluded", the rule as SOURCE:LINE:PATTERN, a tab
// and the path. Nothing is changed or logged. 0 when a path is excluded or protected, 1 when none
// is, kRunImpossible (2) when the project cannot be read or a path lies outside its folder.
int RunRulesCheck(Workspace& ws, const std::string& projectPath, const std::vector<std::string>& paths,
                  std::FILE* out);

} // namespace qvn
