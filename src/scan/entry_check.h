#pragma once

#include "local/site_boundary.h"
#include "project/workspace.h"
#include "scan/update_summary.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qvn {

// The lines one Update run writes about entries, counted as they are written: each entry added,
// found changed or found gone, and each place that could not be looked at, told once, relative to
// the local folder, with the reason.
class UpdateLines {
  public:
    explicit UpdateLines(Workspace& ws, UpdateSummary& counts) : ws_(ws), counts_(counts) {}
    void skip(const std::string& path, const std::string& reason);
    // Entry index was appended ("add "), found changed ("mod ") or found gone ("del ").
    void added(std::int32_t index);
    void modified(std::int32_t index);
    void gone(std::int32_t index);

  private:
    Workspace& ws_;
    UpdateSummary& counts_;
    std::set<std::string> skipsWritten_;
};

// Update's check pass: every stored entry but the ignored ones against the disk. A file or folder
// that does not exist is marked Remove ("del "), a file whose size, time or CRC-32 differs
// Modified ("mod ", its fingerprint refreshed), an entry marked for removal whose file is back
// Unchanged. An entry that cannot be looked at (no permission, an I/O error, a link out of the
// local folder) keeps its status and fingerprint and gets a skip line.
// Its lines go to `lines`.
//
// The result tells, per table index, whether the entry's stored size is the size its file at
// the entry's own path (local folder + name) has just been measured to have.
//
// With more than one thread the files are read on a pool of that many, a few entries ahead of
// the pass; the pass, its log lines and its changes keep the table's order all the same. While the
// pass waits for the pool, sideWork (when given) runs a piece at a time until it returns false.
std::vector<bool> CheckStoredEntries(Workspace& ws, const SiteBoundary& boundary, UpdateLines& lines,
                                     int threads, const std::function<bool()>& sideWork = {});

} // namespace qvn
