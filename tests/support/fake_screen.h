#pragma once

#include "platform/screen.h"
#include "project/project_events.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvn::test {

// Thrown by FakeScreen::quitProgram so a test can see that the program would have ended.
struct ProgramQuit : std::runtime_error {
    explicit ProgramQuit(int status) : std::runtime_error("quit"), exitStatus(status) {}
    int exitStatus;
};

// A screen that records what the core shows; message boxes answer from a queue. From the
// project's events it keeps a little list as the window draws it: the table's lines or the log
// lines, whichever view was last wanted.
class FakeScreen : public Screen, public ProjectEvents {
  public:
    void setStatusText(const std::string& text) override
    {
        statusTexts.push_back(text);
        if (onStatusText)
            onStatusText(text);
    }
    void processMessages() override { ++messagePumps; }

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
    bool askWarning(const std::string& title, const std::string& text) override
    {
        messages.push_back({title, text, MessageIcon::Exclamation});
        return yesNoAnswer;
    }
    [[noreturn]] void quitProgram(int exitStatus) override { throw ProgramQuit(exitStatus); }

    void tableReplaced(const FileTable& table) override
    {
        ++tableReplacements;
        entries.assign(table.entries.begin(), table.entries.begin() + table.count());
        showEntries();
    }
    void entryChanged(std::int32_t index, const FileEntry& entry) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
            return;
        entries[static_cast<std::size_t>(index)] = entry;
        // Only the status column changes, as in the window's list.
        std::string* line = showingLog || static_cast<std::size_t>(index) >= lines.size()
                                ? nullptr
                                : &lines[static_cast<std::size_t>(index)];
        if (line && line->size() >= 2)
            (*line)[1] = StatusCharacter(entry.status);
    }
    void logLineWritten(const std::string& line) override
    {
        logLines.push_back(line);
        if (showingLog) {
            lines.push_back(line);
            currentRow = static_cast<int>(lines.size()) - 1;
        }
    }
    void logDeleted() override
    {
        ++logDeletions;
        if (showingLog) {
            lines.clear();
            currentRow = -1;
        }
    }
    void viewWanted(ProjectView view) override
    {
        wantedViews.push_back(view);
        showingLog = view == ProjectView::Log;
        if (showingLog) {
            lines.clear(); // the log file's lines are the window's to read
            currentRow = -1;
        } else {
            showEntries();
        }
    }
    void entryInProgress(std::int32_t index, std::int32_t) override
    {
        if (!showingLog)
            currentRow = index;
    }
    void transferProgress(std::int64_t sent, std::int64_t total) override
    {
        transfers.push_back({sent, total});
    }

    struct Message {
        std::string title;
        std::string text;
        MessageIcon icon;
    };
    struct Transfer {
        std::int64_t sent;
        std::int64_t total;
        bool operator==(const Transfer&) const = default;
    };

    std::vector<std::string> statusTexts;
    std::function<void(const std::string& text)> onStatusText; // e.g. a fault at a chosen moment
    int messagePumps = 0;
    std::string windowTitle;
    bool inputIsEnabled = true;
    std::vector<Message> messages;
    bool yesNoAnswer = false;

    std::vector<FileEntry> entries; // the copy of the table last replaced
    std::vector<std::string> lines; // the list as shown
    int currentRow = -1;
    bool showingLog = false;
    int tableReplacements = 0;
    int logDeletions = 0;
    std::vector<std::string> logLines; // every line written
    std::vector<ProjectView> wantedViews;
    std::vector<Transfer> transfers;

  private:
    void showEntries()
    {
        lines.clear();
        for (const FileEntry& entry : entries)
            lines.push_back(ListLine(entry));
        currentRow = -1;
    }
};

} // namespace qvn::test
