#pragma once

#include "platform/screen.h"
#include "project/project_events.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace qvn {

// The screen of a run without any window: log lines go to standard output, message-box texts to
// standard error, and on a terminal the status line is one progress line on standard error. There
// is no list to draw, so the table's events pass unseen.
class ConsoleScreen : public Screen, public ProjectEvents {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Standard output and standard error; the progress line only when standard error is a terminal.
    ConsoleScreen();
    // progressColumns: the width of the progress line, 0 for none.
    ConsoleScreen(std::FILE* out, std::FILE* err, int progressColumns,
                  Clock clock = std::chrono::steady_clock::now);
    ~ConsoleScreen() override;
    ConsoleScreen(const ConsoleScreen&) = delete;
    ConsoleScreen& operator=(const ConsoleScreen&) = delete;

    void setStatusText(const std::string& text) override;
    void processMessages() override {}

    void setWindowTitle(const std::string&) override {}
    void setInputEnabled(bool enabled) override { inputEnabled_ = enabled; }
    bool inputEnabled() const override { return inputEnabled_; }

    void showMessage(const std::string& title, const std::string& text, MessageIcon icon) override;
    // Nobody is there to answer: always No.
    bool askYesNo(const std::string& title, const std::string& text) override;
    bool asksAPerson() const override { return false; }
    [[noreturn]] void quitProgram(int exitStatus) override;

    void tableReplaced(const FileTable&) override {}
    void entryChanged(std::int32_t, const FileEntry&) override {}
    void logLineWritten(const std::string& line) override;
    void logDeleted() override {}
    void viewWanted(ProjectView) override {}

    // Clears the progress line; the run's last status text does not stay on the terminal.
    void finish();

  private:
    void drawProgressLine();
    void clearProgressLine();
    // Draws the latest status text again after other output took its place.
    void restoreProgressLine();
    void writeMessage(const std::string& title, const std::string& text);

    std::FILE* out_;
    std::FILE* err_;
    int progressColumns_;
    Clock clock_;
    std::chrono::steady_clock::time_point lastDrawTime_{};
    bool drawnOnce_ = false;
    std::string latestStatus_;     // also when too soon to draw
    std::size_t shownColumns_ = 0; // characters of the progress line now on the terminal
    bool inputEnabled_ = true;
};

} // namespace qvn
