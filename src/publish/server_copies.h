#pragma once

#include "project/workspace.h"
#include "publish/remote_session.h"
#include "publish/upload_outcome.h"
#include "publish/upload_plan.h"

#include <string>
#include <vector>

namespace qvn {

// "css\site.css.server": where the server's copy of an entry goes, beside its local file.
std::string ServerCopyName(const std::string& fileName);

// Fetches each copy on the session the run is logged in on, in the order given: a "get" line
// each, an ERROR line (and a failure) after one that failed, and a note after one that the
// project's rules would let Update take for part of the site. Marks stay as they are; Escape ends
// the fetches.
void FetchServerCopies(Workspace& ws, RemoteSession& session, const std::vector<ServerCopy>& copies,
                       std::vector<FailedEntry>& failures);

} // namespace qvn
