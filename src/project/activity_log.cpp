#include "project/activity_log.h"

#include "platform/file_ops.h"
#include "platform/text_encoding.h"

#include <cstdio>
#include <ctime>

namespace qvn {

namespace {

void AppendToLogFile(const ProjectSettings& settings, const std::string& line, FileHandle held)
{
    // A line of its own opens the log and closes it again.
    const OwnedFile opened(held != kInvalidHandle
                               ? kInvalidHandle
                               : FileOpen(settings.logPath, FileAccess::Append, FileDisposition::OpenAlways));
    const FileHandle file = held != kInvalidHandle ? held : opened.get();
    if (file == kInvalidHandle)
        return; // the log is a record, never a reason to stop a run
    // A UTF-8 log is UTF-8 throughout; the older format picks an encoding per line, and the log
    // view decodes line by line, so it reads both.
    const std::string bytes = EncodeFileText(line + "\r\n", !settings.logUtf8 && FitsWindows1252(line));
    FileWriteAll(file, bytes.data(), bytes.size());
}

} // namespace

void DeleteLog(Workspace& ws)
{
    ws.heldLog.reset();
    if (!ws.settings.logPath.empty())
        FileDelete(ws.settings.logPath);
    ws.events.logDeleted();
}

void WriteLog(Workspace& ws, const std::string& line)
{
    if (!ws.logStarted) {
        // The first line of a program run replaces the log of earlier runs.
        DeleteLog(ws);
        ws.logStarted = true;
        ws.logLinesWritten = 0;
    }
    if (!ws.settings.logPath.empty())
        AppendToLogFile(ws.settings, line, ws.heldLog.get());
    ++ws.logLinesWritten;
    ws.events.logLineWritten(line);
    ws.screen.processMessages();
}

HeldLog::HeldLog(Workspace& ws) : ws_(ws)
{
    if (!ws.logStarted || ws.heldLog || ws.settings.logPath.empty())
        return;
    ws.heldLog = OwnedFile(FileOpen(ws.settings.logPath, FileAccess::Append, FileDisposition::OpenAlways));
    holds_ = static_cast<bool>(ws.heldLog);
}

HeldLog::~HeldLog()
{
    if (holds_)
        ws_.heldLog.reset();
}

std::string TimeStamp(LocalTime time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string ElapsedText(LocalTime start, LocalTime end)
{
    using std::chrono::floor;
    using std::chrono::seconds;
    // Whole seconds of each stamp, as the log's time stamps show them.
    long long elapsed = (floor<seconds>(end) - floor<seconds>(start)).count();
    if (elapsed < 0)
        elapsed = -elapsed;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", elapsed / 3600, elapsed / 60 % 60, elapsed % 60);
    return text;
}

} // namespace qvn
