#pragma once

#include <chrono>
#include <cstdint>

namespace qvn {

// How an Update ended.
enum class UpdateEnd {
    NotRun,        // the project names no local folder: nothing was done, nothing logged
    FolderMissing, // the local folder is not there: nothing was marked
    NoFiles,       // the local folder holds no file
    Completed,
};

// What one Update did, counted as it went.
struct UpdateSummary {
    UpdateEnd end = UpdateEnd::NotRun;
    std::int32_t added = 0;    // new in the local folder ("add ")
    std::int32_t modified = 0; // changed since they were last seen ("mod ")
    std::int32_t gone = 0;     // no longer in the local folder ("del ")
    std::int32_t skipped = 0;  // places it could not look at or take ("skip ")
    std::int32_t checked = 0;  // entries in the list after the run
    // Kept out by the rules: files and folders the walk passed over (a folder's contents unseen),
    // and entries that left the list, or were marked Remove, as the rules now exclude them.
    std::int32_t excludedPaths = 0;
    std::int32_t excludedEntries = 0;
    std::chrono::milliseconds elapsed{0};
};

} // namespace qvn
