#include "project/activity_log.h"

#include "platform/file_ops.h"
#include "platform/text_encoding.h"

#include <cstdio>
#include <ctime>
#include <string_view>

namespace qvn {

namespace {

constexpr std::int32_t kLargestShownLog = 41943040; // 40 MiB
constexpr std::int32_t kMessageShowFileList = 14;
constexpr std::int32_t kMessageShowLog = 40;

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

void AppendToLogFile(const std::string& logPath, const std::string& line)
{
    const FileHandle file = FileOpen(logPath, FileAccess::Append, FileDisposition::OpenAlways);
    if (file == kInvalidHandle)
        return; // the log is a record, never a reason to stop a run
    // Each line picks its own encoding; ShowLog decodes line by line to match.
    const std::string bytes = EncodeFileText(line + "\r\n", FitsWindows1252(line));
    FileWriteAll(file, bytes.data(), bytes.size());
    FileClose(file);
}

// The whole log when it exists and is no larger than the list is meant to show; else empty.
std::string ReadShowableLog(const std::string& logPath)
{
    if (logPath.empty() || !FileExists(logPath))
        return {};
    const FileHandle file = FileOpen(logPath, FileAccess::Read, FileDisposition::OpenExisting);
    if (file == kInvalidHandle)
        return {};
    std::string bytes;
    std::int32_t sizeLow = 0;
    std::int32_t sizeHigh = 0;
    if (FileSizeByHandle(file, sizeLow, sizeHigh) && sizeHigh == 0 && sizeLow >= 0 &&
        sizeLow <= kLargestShownLog) {
        bytes.resize(static_cast<std::size_t>(sizeLow));
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const std::int64_t got = FileRead(file, bytes.data() + filled, bytes.size() - filled);
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
    }
    FileClose(file);
    return bytes;
}

} // namespace

void DeleteLog(Workspace& ws)
{
    if (!ws.settings.logPath.empty())
        FileDelete(ws.settings.logPath);
    if (ws.showingLog)
        ws.screen.listSetLines({});
}

void WriteLog(Workspace& ws, const std::string& line)
{
    if (!ws.logStarted) {
        // The first line of a program run replaces the log of earlier runs.
        DeleteLog(ws);
        ws.logStarted = true;
    }
    if (ws.showingLog) {
        ws.screen.listAppend(line);
        ws.screen.listSetCurrentRow(ws.screen.listCount() - 1);
    }
    if (!ws.settings.logPath.empty())
        AppendToLogFile(ws.settings.logPath, line);
    if (line.starts_with("ERROR: "))
        ++ws.errorLinesLogged;
    ws.screen.logLineWritten(line);
    ws.screen.processMessages();
}

void ShowLog(Workspace& ws)
{
    const std::string bytes = ReadShowableLog(ws.settings.logPath);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last CR LF is a line still being written: it is not shown.
    for (std::size_t end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", start)) {
        lines.push_back(DecodeFileText(std::string_view(bytes).substr(start, end - start)));
        start = end + 2;
    }
    ws.screen.listSetLines(std::move(lines));
    ws.screen.setLogCommandCaption(ws.language.LanguageText(kMessageShowLog));
    ws.screen.listFitWidth();
}

void ShowFileList(Workspace& ws)
{
    RenderList(ws);
    ws.screen.setLogCommandCaption(ws.language.LanguageText(kMessageShowFileList));
    ws.screen.listFitWidth();
}

void ToggleLogView(Workspace& ws)
{
    if (ws.showingLog)
        ShowFileList(ws);
    else
        ShowLog(ws);
    ws.showingLog = !ws.showingLog;
    ws.status.ShowStatus("fertig");
}

std::string TransferLineName(const std::string& logLine)
{
    const std::string_view line(logLine);
    const std::string_view tag = TrimBlanks(line.substr(0, 6));
    if (tag != "mkdir" && tag != "rmdir" && tag != "put" && tag != "del")
        return {};
    std::string_view name = line.size() > 6 ? line.substr(6) : std::string_view();
    // A put line ends in " (size)"; a "(" at the very start belongs to the name.
    const auto parenthesis = name.rfind('(');
    if (parenthesis != std::string_view::npos && parenthesis >= 1)
        name = TrimBlanks(name.substr(0, parenthesis));
    return std::string(name);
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
