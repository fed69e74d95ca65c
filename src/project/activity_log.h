#pragma once

#include "project/workspace.h"

#include <chrono>
#include <string>

namespace qvn {

// Appends one line to the log beside the project file (one open-append-close per line, unless a
// HeldLog holds it open) and reports it. The first line of a program run deletes the old log.
void WriteLog(Workspace& ws, const std::string& line);
// meDelLog: deletes the log file and reports it deleted.
void DeleteLog(Workspace& ws);

// Holds the log open while it lives, for a pass that may write a line for each of many files: each
// line still reaches the file when it is written, only without an open and a close of its own.
// Holds nothing before the run's first line (which replaces the old log) or inside another hold;
// deleting the log lets go of it.
class HeldLog {
  public:
    explicit HeldLog(Workspace& ws);
    ~HeldLog();
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

  private:
    Workspace& ws_;
    bool holds_ = false;
};

using LocalTime = std::chrono::system_clock::time_point;
// "yyyy-mm-dd hh:nn:ss" in local time.
std::string TimeStamp(LocalTime time);
// Whole seconds between the two as "h:mm:ss".
std::string ElapsedText(LocalTime start, LocalTime end);

} // namespace qvn
