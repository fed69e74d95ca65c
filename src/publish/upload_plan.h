#pragma once

#include "project/file_table.h"
#include "publish/upload_command.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qvn {

// What the next upload would do with the table as it stands, in the words of its log.
struct UploadPlan {
    std::vector<PlannedOperation> operations;
    std::vector<std::string> removals; // the remove lines, in the order the run removes
    std::int32_t ignoredRemoved = 0;   // of them, entries marked Ignore
    std::int32_t foldersCreated = 0;
    std::int32_t filesSent = 0;
    std::int64_t bytesToSend = 0;

    bool removesAnything() const { return !removals.empty(); }
};
UploadPlan PlanUpload(const FileTable& table);

// What an upload run did, told from the plan made before it and the table and log lines after it.
struct RunSummary {
    std::int32_t filesSent = 0;
    std::int32_t foldersCreated = 0;
    std::int32_t removed = 0;
    std::int32_t failed = 0; // ERROR lines of the run
    std::int64_t bytesSent = 0;
    std::chrono::milliseconds elapsed{0};
    std::string firstError; // the first ERROR line, as the log has it
};
// runLogLines: the lines the log got during the run.
RunSummary SummariseUpload(const UploadPlan& plan, const FileTable& after,
                           const std::vector<std::string>& runLogLines, std::chrono::milliseconds elapsed);

// "4 s", "2 min 5 s", "1 h 2 min": a run's length as a person says it.
std::string ShortDuration(std::chrono::milliseconds elapsed);

} // namespace qvn
