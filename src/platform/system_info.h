#pragma once

#include <cstdint>
#include <string>

namespace qvn {

// Process-wide values, set once by InitSystemInfo.
struct SystemInfo {
    std::string programVersion; // "major.minor.revision"
    bool isWindowsNT = false;
    std::int32_t windowsVersion = 0;
};

const SystemInfo& GetSystemInfo();
void InitSystemInfo();
// Test seam for the path forms of the NT family.
void SetWindowsNTForTesting(bool isWindowsNT);

const std::string& ProgramVersion();
bool IsWindowsNT();
std::int32_t WindowsVersion();

// The folder that holds the running executable, with a trailing "/".
std::string ProgramFolder();

std::string AddPathSeparator(const std::string& path);
std::string RemovePathSeparator(const std::string& path);
std::string CutAtNul(const std::string& text);

} // namespace qvn
