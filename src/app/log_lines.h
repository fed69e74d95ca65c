#pragma once

#include <string>
#include <vector>

namespace qvn {

// The lines of the log file as the log view shows them: none when the file is missing or larger
// than 40 MiB, and without a last line that lacks its CR LF (it is still being written).
std::vector<std::string> ReadShownLogLines(const std::string& logPath);
// The name a transfer line of the log refers to, or empty when the line is no transfer line.
std::string TransferLineName(const std::string& logLine);

} // namespace qvn
