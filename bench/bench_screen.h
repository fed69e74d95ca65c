#pragma once

#include "platform/screen.h"
#include "project/project_events.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvn::bench {

// A screen nobody looks at. It keeps its copy of the table as the window's list model does, so
// its memory and the copying count in the figures, and prints message boxes to standard error.
class BenchScreen : public Screen, public ProjectEvents {
  public:
    void setStatusText(const std::string& text) override { status = text; }
    void processMessages() override {}
    void setWindowTitle(const std::string&) override {}
    void setInputEnabled(bool enabled) override { input = enabled; }
    bool inputEnabled() const override { return input; }
    void showMessage(const std::string& title, const std::string& text, MessageIcon) override
    {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    [[noreturn]] void quitProgram(int exitStatus) override { std::exit(exitStatus); }

    void tableReplaced(const FileTable& table) override
    {
        entries.assign(table.entries.begin(), table.entries.begin() + table.count());
    }
    void entryChanged(std::int32_t index, const FileEntry& entry) override
    {
        if (index >= 0 && static_cast<std::size_t>(index) < entries.size())
            entries[static_cast<std::size_t>(index)] = entry;
    }
    void logLineWritten(const std::string&) override {}
    void logDeleted() override {}
    void viewWanted(ProjectView) override {}

    std::string status;
    std::vector<FileEntry> entries;
    bool input = true;
};

} // namespace qvn::bench
