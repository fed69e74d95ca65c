#pragma once

#include <cstdint>
#include <string>

namespace qvn {

// Sets the process-wide values below once.
void InitSystemInfo();

const std::string& ProgramVersion(); // "major.minor.revision"

// The folder that holds the running executable, with a trailing "/".
std::string ProgramFolder();

std::string AddPathSeparator(const std::string& path);
std::string RemovePathSeparator(const std::string& path);
std::string CutAtNul(const std::string& text);

// The system's words for an errno value ("No such file or directory"). Safe on any thread,
// unlike strerror, whose buffer the threads of Update would share.
std::string SystemErrorText(int error);

} // namespace qvn
