#pragma once

#include "project/workspace.h"

#include <chrono>
#include <string>

namespace qvn {

// Appends one line to the log beside the project file (one open-append-close per line) and
// reports it. The first line of a program run deletes the old log.
void WriteLog(Workspace& ws, const std::string& line);
// meDelLog: deletes the log file and reports it deleted.
void DeleteLog(Workspace& ws);

using LocalTime = std::chrono::system_clock::time_point;
// "yyyy-mm-dd hh:nn:ss" in local time.
std::string TimeStamp(LocalTime time);
// Whole seconds between the two as "h:mm:ss".
std::string ElapsedText(LocalTime start, LocalTime end);

} // namespace qvn
