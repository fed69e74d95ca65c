#pragma once

#include "project/workspace.h"

#include <vector>

namespace qvn {

// Update's check pass: every stored entry but the ignored ones against the disk. A missing file
// or folder is marked Remove ("del "), a file whose size, time or CRC-32 differs Modified
// ("mod ", its fingerprint refreshed), an entry marked for removal whose file is back Unchanged.
//
// The result tells, per table index, whether the entry's stored size is the size its file at
// the entry's own path (local folder + name) has just been measured to have.
std::vector<bool> CheckStoredEntries(Workspace& ws);

} // namespace qvn
