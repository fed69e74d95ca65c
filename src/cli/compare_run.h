#pragma once

#include "project/workspace.h"

#include <cstdio>
#include <string>

namespace qvn {

// Exit statuses of a comparison with the server, as cron sees them.
inline constexpr int kServerMatches = 0; // the server holds what the project says, nothing besides
inline constexpr int kServerDiffers = 1; // something differs, is missing or is on the server only
inline constexpr int kCompareFailed = 2; // the comparison could not be made (told on standard error)

// Opens the project, runs Update in memory, lists the server and prints on out a line per
// difference and a summary. Without apply nothing is changed, saved or logged. With apply the
// statuses found are set and the project is saved under its lock; nothing on the server is ever
// removed. trustedKey: a server key the user trusts for this run.
int RunCompare(Workspace& ws, const std::string& projectPath, bool apply, const std::string& trustedKey,
               std::FILE* out);

} // namespace qvn
