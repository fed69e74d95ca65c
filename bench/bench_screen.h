#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace qvn::bench {

// A screen nobody looks at. It keeps the list lines as the window's list model would, so their
// memory counts in the figures, and prints message boxes to standard error.
class BenchScreen : public Screen {
  public:
    void setStatusText(const std::string& text) override { status = text; }
    void processMessages() override {}
    void listSetLines(std::vector<std::string> newLines) override { lines = std::move(newLines); }
    void listAppend(const std::string& line) override { lines.push_back(line); }
    void listReplaceLine(int row, const std::string& line) override
    {
        lines.at(static_cast<std::size_t>(row)) = line;
    }
    int listCount() const override { return static_cast<int>(lines.size()); }
    std::string listLine(int row) const override { return lines.at(static_cast<std::size_t>(row)); }
    int listCurrentRow() const override { return currentRow; }
    void listSetCurrentRow(int row) override { currentRow = row; }
    void listFitWidth() override {}
    void setLogCommandCaption(const std::string&) override {}
    void setWindowTitle(const std::string&) override {}
    void setInputEnabled(bool enabled) override { input = enabled; }
    bool inputEnabled() const override { return input; }
    void showMessage(const std::string& title, const std::string& text, MessageIcon) override
    {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    [[noreturn]] void quitProgram(int exitStatus) override { std::exit(exitStatus); }

    std::string status;
    std::vector<std::string> lines;
    int currentRow = -1;
    bool input = true;
};

} // namespace qvn::bench
