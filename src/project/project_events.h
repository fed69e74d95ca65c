#pragma once

#include "project/file_table.h"

#include <cstdint>
#include <string>

namespace qvn {

// The two things the list of the window can show.
enum class ProjectView { FileList, Log };

// What the engine reports about the open project while it works on it. The engine never reads
// anything back: a view keeps its own copy of what it shows. The desktop window draws its list
// from these, the unattended run echoes the log lines, the tests record them.
class ProjectEvents {
  public:
    virtual ~ProjectEvents() = default;

    // The whole table is new or in a new order (opened, sorted, emptied); indexes of earlier
    // reports no longer hold.
    virtual void tableReplaced(const FileTable& table) = 0;
    // Entry index of the table has a new status or fingerprint. An index past the end of the
    // last replaced table is an entry appended since; the next replacement brings it.
    virtual void entryChanged(std::int32_t index, const FileEntry& entry) = 0;

    // A line was appended to the activity log.
    virtual void logLineWritten(const std::string& line) = 0;
    // The activity log was deleted; no earlier line is in it any more.
    virtual void logDeleted() = 0;

    // A run wants this view in front: the upload shows the log, Update the file list.
    virtual void viewWanted(ProjectView view) = 0;

    // Work on entry index (of count entries) begins. Update's check pass goes through the table
    // in order; the upload's removal pass goes backwards.
    virtual void entryInProgress(std::int32_t index, std::int32_t count)
    {
        (void)index;
        (void)count;
    }
    // Bytes of the file being sent: sent of total.
    virtual void transferProgress(std::int64_t sent, std::int64_t total)
    {
        (void)sent;
        (void)total;
    }
};

} // namespace qvn
