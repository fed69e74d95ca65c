#pragma once

#include "project/project_settings.h"

#include <functional>
#include <string>
#include <vector>

namespace qvn {

// A path the rules decide on, with the rule that decides.
struct RuledPath {
    std::string name; // relative to the local folder, "\" between parts
    bool folder = false;
    std::string rule; // "SOURCE:LINE:PATTERN"

    bool operator==(const RuledPath&) const = default;
};

// A path the project knows of: an entry of its table.
struct KnownPath {
    std::string name;
    bool folder = false;
};

// What the project's rules do, for patterns being edited before they are kept: the paths of the
// local folder that Update would leave out (an excluded folder stands for all it holds, which is
// not looked into), and, of what the local folder holds and the entries of known, the paths the
// protect patterns keep on the server. Each list by name. Nothing is read but folder listings and
// the .qvnignore files; complete is false when stopRequested (asked between folders) ended it early.
struct RulesPreview {
    std::vector<RuledPath> excluded;
    std::vector<RuledPath> protectedPaths;
    bool complete = true;
};
RulesPreview PreviewRules(const ProjectSettings& settings, const std::vector<KnownPath>& known,
                          const std::function<bool()>& stopRequested);

} // namespace qvn
