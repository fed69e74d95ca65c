#pragma once

#include <string>
#include <vector>

namespace qvn {

enum class MessageIcon { Information, Question, Exclamation, Stop };

// What the core needs of the window it runs in: the status line, the list liFiles, the message
// pump and message boxes. The desktop window, the unattended run and the tests implement it.
class Screen {
public:
    virtual ~Screen() = default;

    // laStatus
    virtual void setStatusText(const std::string& text) = 0;
    // Lets pending window messages through (repaint, resize, Escape).
    virtual void processMessages() = 0;

    // The list liFiles. Rows are 0-based; the current row is -1 when there is none.
    virtual void listSetLines(std::vector<std::string> lines) = 0;
    virtual void listAppend(const std::string& line) = 0;
    virtual void listReplaceLine(int row, const std::string& line) = 0;
    virtual int listCount() const = 0;
    virtual std::string listLine(int row) const = 0;
    virtual int listCurrentRow() const = 0;
    virtual void listSetCurrentRow(int row) = 0;
    // Sets the horizontal scroll range from the widest line.
    virtual void listFitWidth() = 0;

    // The caption of the meLog menu item, which names the other view.
    virtual void setLogCommandCaption(const std::string& caption) = 0;
    virtual void setWindowTitle(const std::string& title) = 0;
    // Disabled input still lets the Escape key through to cancelRequested.
    virtual void setInputEnabled(bool enabled) = 0;
    virtual bool inputEnabled() const = 0;

    virtual void showMessage(const std::string& title, const std::string& text, MessageIcon icon) = 0;
    // true for Yes, false for No.
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;

    // Every line the activity log receives; the unattended run echoes them to standard output.
    virtual void logLineWritten(const std::string& line) { (void)line; }

    // Closes the windows and ends the process. Must be safe to enter while it is already running.
    [[noreturn]] virtual void quitProgram(int exitStatus) = 0;
};

} // namespace qvn
