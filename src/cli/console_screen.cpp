#include "cli/console_screen.h"

#include "platform/string_list.h"

#include <atomic>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qvn {

namespace {

// Redrawing a terminal line for every entry of a large project would cost more than the run.
constexpr auto kMinimumRedrawInterval = std::chrono::milliseconds(100);

int TerminalColumns(int fd)
{
    if (!isatty(fd))
        return 0;
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// At most maxColumns characters of the text on one line: control characters become blanks and a
// UTF-8 sequence is never cut. Returns the characters kept.
std::size_t FitToColumns(const std::string& text, std::size_t maxColumns, std::string& fitted)
{
    std::size_t columns = 0;
    for (const char c : text) {
        if (!IsUtf8Continuation(c)) {
            if (columns == maxColumns)
                break;
            ++columns;
        }
        fitted += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return columns;
}

} // namespace

ConsoleScreen::ConsoleScreen() : ConsoleScreen(stdout, stderr, TerminalColumns(STDERR_FILENO)) {}

ConsoleScreen::ConsoleScreen(std::FILE* out, std::FILE* err, int progressColumns, Clock clock)
    : out_(out), err_(err), progressColumns_(progressColumns), clock_(std::move(clock))
{
}

ConsoleScreen::~ConsoleScreen()
{
    finish();
}

void ConsoleScreen::setStatusText(const std::string& text)
{
    latestStatus_ = text;
    if (progressColumns_ <= 1)
        return;
    const auto now = clock_();
    if (drawnOnce_ && now - lastDrawTime_ < kMinimumRedrawInterval)
        return;
    drawnOnce_ = true;
    lastDrawTime_ = now;
    drawProgressLine();
}

void ConsoleScreen::drawProgressLine()
{
    // The last column stays free: writing into it makes some terminals wrap at once.
    std::string line = "\r";
    const std::size_t columns =
        FitToColumns(latestStatus_, static_cast<std::size_t>(progressColumns_ - 1), line);
    if (columns < shownColumns_)
        line.append(shownColumns_ - columns, ' ');
    std::fputs(line.c_str(), err_);
    std::fflush(err_);
    shownColumns_ = columns;
}

void ConsoleScreen::clearProgressLine()
{
    if (shownColumns_ == 0)
        return;
    std::fputs(("\r" + std::string(shownColumns_, ' ') + "\r").c_str(), err_);
    std::fflush(err_);
    shownColumns_ = 0;
}

void ConsoleScreen::restoreProgressLine()
{
    if (progressColumns_ > 1 && !latestStatus_.empty())
        drawProgressLine();
}

void ConsoleScreen::finish()
{
    clearProgressLine();
    latestStatus_.clear();
    std::fflush(out_);
}

void ConsoleScreen::writeMessage(const std::string& title, const std::string& text)
{
    clearProgressLine();
    // Message texts break their lines with a lone CR, which a terminal would overprint.
    const std::string body = ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
    const std::string line = title.empty() ? body + "\n" : title + ": " + body + "\n";
    std::fflush(out_);
    std::fputs(line.c_str(), err_);
    std::fflush(err_);
    restoreProgressLine();
}

void ConsoleScreen::showMessage(const std::string& title, const std::string& text, MessageIcon)
{
    writeMessage(title, text);
}

bool ConsoleScreen::askYesNo(const std::string& title, const std::string& text)
{
    writeMessage(title, text + " - No");
    return false;
}

void ConsoleScreen::logLineWritten(const std::string& line)
{
    clearProgressLine();
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    // Flushed per line so that a cron mail or a pipe sees the run as it happens, in order with
    // standard error.
    std::fflush(out_);
    // The line stays below the log line, also while a long transfer follows it.
    restoreProgressLine();
}

void ConsoleScreen::quitProgram(int exitStatus)
{
    // Ending the process runs exit handlers, and one of them may end up here again.
    static std::atomic<bool> quitting{false};
    if (quitting.exchange(true))
        std::_Exit(exitStatus);
    finish();
    std::fflush(err_);
    std::exit(exitStatus);
}

} // namespace qvn
