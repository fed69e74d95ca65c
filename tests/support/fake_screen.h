#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace qvn::test {

// Thrown by FakeScreen::quitProgram so a test can see that the program would have ended.
struct ProgramQuit : std::runtime_error {
    explicit ProgramQuit(int status) : std::runtime_error("quit"), exitStatus(status) {}
    int exitStatus;
};

// A screen that records what the core shows; message boxes answer from a queue.
class FakeScreen : public Screen {
public:
    void setStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void processMessages() override { ++messagePumps; }

    void listSetLines(std::vector<std::string> newLines) override { lines = std::move(newLines); currentRow = -1; }
    void listAppend(const std::string& line) override { lines.push_back(line); }
    void listReplaceLine(int row, const std::string& line) override { lines.at(row) = line; }
    int listCount() const override { return static_cast<int>(lines.size()); }
    std::string listLine(int row) const override { return lines.at(row); }
    int listCurrentRow() const override { return currentRow; }
    void listSetCurrentRow(int row) override { currentRow = row; }
    void listFitWidth() override { ++fitWidthCalls; }

    void setLogCommandCaption(const std::string& caption) override { logCommandCaption = caption; }
    void setWindowTitle(const std::string& title) override { windowTitle = title; }
    void setInputEnabled(bool enabled) override { inputIsEnabled = enabled; }
    bool inputEnabled() const override { return inputIsEnabled; }

    void showMessage(const std::string& title, const std::string& text, MessageIcon icon) override
    {
        messages.push_back({title, text, icon});
    }
    bool askYesNo(const std::string& title, const std::string& text) override
    {
        messages.push_back({title, text, MessageIcon::Question});
        return yesNoAnswer;
    }
    void logLineWritten(const std::string& line) override { logLines.push_back(line); }
    [[noreturn]] void quitProgram(int exitStatus) override { throw ProgramQuit(exitStatus); }

    struct Message {
        std::string title;
        std::string text;
        MessageIcon icon;
    };

    std::vector<std::string> statusTexts;
    int messagePumps = 0;
    std::vector<std::string> lines;
    int currentRow = -1;
    int fitWidthCalls = 0;
    std::string logCommandCaption;
    std::string windowTitle;
    bool inputIsEnabled = true;
    std::vector<Message> messages;
    bool yesNoAnswer = false;
    std::vector<std::string> logLines;
};

} // namespace qvn::test
