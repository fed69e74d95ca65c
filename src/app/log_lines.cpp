#include "app/log_lines.h"

#include "platform/ascii_text.h"
#include "platform/text_encoding.h"

#include <QFile>
#include <QFileInfo>
#include <string_view>

namespace qvn {

namespace {

constexpr qint64 kLargestShownLog = 41943040; // 40 MiB

std::string ReadShowableLog(const std::string& logPath)
{
    const QString path = QString::fromStdString(logPath);
    if (logPath.empty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestShownLog)
        return {};
    const QByteArray bytes = file.readAll();
    return bytes.toStdString();
}

} // namespace

std::vector<std::string> ReadShownLogLines(const std::string& logPath)
{
    const std::string bytes = ReadShowableLog(logPath);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each line was encoded on its own when it was written, so each is decoded on its own.
    for (std::size_t end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", start)) {
        lines.push_back(DecodeFileText(std::string_view(bytes).substr(start, end - start)));
        start = end + 2;
    }
    return lines;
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

} // namespace qvn
