#pragma once

#include <chrono>
#include <string>

#include "project/workspace.h"

namespace qvn {

// Appends one line to the log beside the project file (one open-append-close per line) and to the
// shown log. The first line of a program run deletes the old log.
void WriteLog(Workspace& ws, const std::string& line);
// meDelLog
void DeleteLog(Workspace& ws);
// Fills the list from the log file (40 MiB at most) and names the file list on meLog.
void ShowLog(Workspace& ws);
// Fills the list from the table and names the log on meLog.
void ShowFileList(Workspace& ws);
// meLog: switches between the two views.
void ToggleLogView(Workspace& ws);
// The name a transfer line of the log refers to, or empty when the line is no transfer line.
std::string TransferLineName(const std::string& logLine);

using LocalTime = std::chrono::system_clock::time_point;
// "yyyy-mm-dd hh:nn:ss" in local time.
std::string TimeStamp(LocalTime time);
// Whole seconds between the two as "h:mm:ss".
std::string ElapsedText(LocalTime start, LocalTime end);

} // namespace qvn
