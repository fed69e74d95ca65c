#pragma once

#include <string>

namespace qvn {

enum class MessageIcon { Information, Question, Exclamation, Stop };

// What the core asks of the window it runs in, apart from drawing the project: the status line,
// the message pump, message boxes, the title, input and the end of the program. The desktop
// window, the unattended run, the benchmarks and the tests implement it.
class Screen {
  public:
    virtual ~Screen() = default;

    // laStatus
    virtual void setStatusText(const std::string& text) = 0;
    // Lets pending window messages through (repaint, resize, Escape).
    virtual void processMessages() = 0;

    virtual void setWindowTitle(const std::string& title) = 0;
    // Disabled input still lets the Escape key through to cancelRequested.
    virtual void setInputEnabled(bool enabled) = 0;
    virtual bool inputEnabled() const = 0;

    virtual void showMessage(const std::string& title, const std::string& text, MessageIcon icon) = 0;
    // true for Yes, false for No.
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
    // A question about a risk, with No as the answer by default; a screen without a window of its
    // own asks it as any other.
    virtual bool askWarning(const std::string& title, const std::string& text)
    {
        return askYesNo(title, text);
    }
    // Whether a person sees the questions; false where each one is answered No unseen.
    virtual bool asksAPerson() const { return true; }

    // Closes the windows and ends the process. Must be safe to enter while it is already running.
    [[noreturn]] virtual void quitProgram(int exitStatus) = 0;
};

} // namespace qvn
