#pragma once

#include "local/site_boundary.h"
#include "project/workspace.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qvn {

// The "skip " lines of one Update run: each place that could not be looked at is told once,
// relative to the local folder, with the reason.
class SkipLines {
  public:
    explicit SkipLines(Workspace& ws) : ws_(ws) {}
    void write(const std::string& path, const std::string& reason);

  private:
    Workspace& ws_;
    std::set<std::string> written_;
};

// Update's check pass: every stored entry but the ignored ones against the disk. A file or folder
// that does not exist is marked Remove ("del "), a file whose size, time or CRC-32 differs
// Modified ("mod ", its fingerprint refreshed), an entry marked for removal whose file is back
// Unchanged. An entry that cannot be looked at (no permission, an I/O error, a link out of the
// local folder) keeps its status and fingerprint and gets a skip line.
//
// The result tells, per table index, whether the entry's stored size is the size its file at
// the entry's own path (local folder + name) has just been measured to have.
//
// With more than one thread the files are read on a pool of that many, a few entries ahead of
// the pass; the pass, its log lines and its changes keep the table's order all the same. While the
// pass waits for the pool, sideWork (when given) runs a piece at a time until it returns false.
std::vector<bool> CheckStoredEntries(Workspace& ws, const SiteBoundary& boundary, SkipLines& skips,
                                     int threads, const std::function<bool()>& sideWork = {});

} // namespace qvn
