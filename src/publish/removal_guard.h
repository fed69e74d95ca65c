#pragma once

#include "project/workspace.h"
#include "publish/upload_plan.h"

#include <cstdint>

namespace qvn {

// The files of the table that the site on the server holds or is to hold, and that a run could
// remove (a protected one it never does): what the wipe guard counts, taken before Update adds what
// is new, so that a new file (a failed build's log) beside a folder that lost all the others cannot
// hide the loss.
std::int32_t FilesOnTheSite(const Workspace& ws);

// Whether the removals of a plan are too many to make while nobody looks at them: every file of the
// site, or more than the project's cap. Only the removals the plan makes count, not what the
// protection keeps.
struct RemovalCheck {
    enum class Verdict { Allowed, EmptiesSite, OverCap };
    Verdict verdict = Verdict::Allowed;
    std::int32_t files = 0;    // FilesOnTheSite before Update
    std::int32_t removals = 0; // files and folders the plan removes
};
RemovalCheck CheckRemovals(const Workspace& ws, const UploadPlan& plan, std::int32_t filesBefore);

} // namespace qvn
