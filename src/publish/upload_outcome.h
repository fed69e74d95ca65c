#pragma once

#include "publish/remote_session.h"
#include "publish/upload_plan.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvn {

// How an upload run ended. The user stopping it and a failure stopping it are told apart:
// the window, the summary and the exit status of an unattended run read this, never the log.
enum class RunEnd {
    NotRun,    // the settings lack what a login needs: nothing was done, nothing logged
    Completed, // every planned operation was tried (some may have failed on their own)
    Cancelled, // the user pressed Escape
    Failed,    // a failure left the connection unfit for more (a refused login, a drop)
};

// An operation that failed, or the login when index is -1.
struct FailedEntry {
    std::int32_t index = -1;
    std::string text; // the words of its ERROR line
    // The session's failure; none for a file that arrived damaged or incomplete.
    std::optional<SessionFailure> failure;
    std::int64_t logLine = 0; // where its ERROR line is in the log, counting from 1
};

// What an upload run did, counted as it went.
struct UploadOutcome {
    RunEnd end = RunEnd::NotRun;
    std::int32_t filesSent = 0;
    std::int32_t foldersCreated = 0;
    std::int32_t removed = 0; // entries marked Remove that are gone from the server now
    std::int64_t bytesSent = 0;
    std::chrono::milliseconds elapsed{0};
    std::vector<FailedEntry> failures; // in the order of their ERROR lines
    // Files safe mode left alone because they changed on the server, in the order of their lines.
    std::vector<ServerConflict> conflicts;

    std::int32_t failed() const { return static_cast<std::int32_t>(failures.size()); }
    // "ERROR: " and the first failure's words, as the log has it; empty without failures.
    std::string firstErrorLine() const
    {
        return failures.empty() ? std::string() : "ERROR: " + failures[0].text;
    }
};

} // namespace qvn
