/*
 * Answers questions about the running program and the system, and adjusts path and text endings.
 * The version lives in one static object that InitSystemInfo fills, so ProgramVersion gives an
 * empty string until that has run.
 */
#include "platform/system_info.h"

#include <cstring>
#include <unistd.h>

namespace qvn {

namespace {

struct SystemInfo {
    std::string programVersion;
};

SystemInfo& Info()
{
    static SystemInfo info;
    return info;
}

} // namespace

void InitSystemInfo()
{
    Info().programVersion = QVN_VERSION;
}

const std::string& ProgramVersion()
{
    return Info().programVersion;
}

std::string ProgramFolder()
{
    std::string target(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
    // readlink cuts a long target without an error and adds no NUL, so a completely filled buffer
    // counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return {};
    target.resize(static_cast<std::size_t>(length));
    // "/opt/x/app" gives "/opt/x/".
    return target.substr(0, target.rfind('/') + 1);
}

std::string AddPathSeparator(const std::string& path)
{
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        return path;
    // A "/" anywhere marks a server (or POSIX) path.
    return path + (path.find('/') != std::string::npos ? '/' : '\\');
}

std::string RemovePathSeparator(const std::string& path)
{
    // Only one separator goes, so "/" becomes empty.
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        return path.substr(0, path.size() - 1);
    return path;
}

std::string SystemErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r gives either its own static text or the buffer it filled.
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::string CutAtNul(const std::string& text)
{
    // Without a NUL, find gives npos and the whole text is returned.
    return text.substr(0, text.find('\0'));
}

} // namespace qvn
