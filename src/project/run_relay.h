#pragma once

#include "platform/screen.h"
#include "project/project_events.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qvn {

// The screen and the view of a run that works on a thread of its own, for the thread that owns the
// real ones (the window's). The run's thread reports into a queue; the owner takes what is queued
// in batches at its own pace (deliver) and answers the questions the run waits on. Nothing is
// shared but the queue: the run never touches the owner's screen or view.
class RunRelay final : public Screen, public ProjectEvents {
  public:
    // Called on the run's thread when the owner should deliver soon: a question waits, or the run
    // has ended. Must be safe to call from any thread.
    using Wake = std::function<void()>;
    // The log's lines as a view shows them; read on the run's thread when the run wants the log,
    // so that the lines written after it come as lines of their own, none twice.
    using LogReader = std::function<std::vector<std::string>()>;
    // What the owner does with a view of the log that a run wants: the lines it holds so far.
    using ShowLog = std::function<void(std::vector<std::string> lines)>;

    RunRelay(Wake wake, LogReader readLog);

    // The run's flag that a stop request sets, when the run next lets messages through.
    void stopsInto(bool& cancelRequested) { cancelRequested_ = &cancelRequested; }
    // The run's last call: nothing more will come.
    void runEnded();

    // The owner's side.
    void requestStop() { stopRequested_ = true; }
    bool ended() const;
    // Hands what was reported since the last delivery to the owner's screen and view, in the order
    // reported (the status line and the title as they are now), then puts a waiting question
    // through screen and gives the run its answer. A delivery called from inside that question
    // (a nested event loop) does nothing.
    void deliver(Screen& screen, ProjectEvents& view, const ShowLog& showLog);

    // Screen, on the run's thread. The run's input switch is its own: the owner keeps its input
    // as it set it for the run.
    void setStatusText(const std::string& text) override;
    void processMessages() override;
    void setWindowTitle(const std::string& title) override;
    void setInputEnabled(bool enabled) override { inputEnabled_ = enabled; }
    bool inputEnabled() const override { return inputEnabled_; }
    void showMessage(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool askYesNo(const std::string& title, const std::string& text) override;
    [[noreturn]] void quitProgram(int exitStatus) override;

    // ProjectEvents, on the run's thread.
    void tableReplaced(const FileTable& table) override;
    void entryChanged(std::int32_t index, const FileEntry& entry) override;
    void logLineWritten(const std::string& line) override;
    void logDeleted() override;
    void viewWanted(ProjectView view) override;
    void entryInProgress(std::int32_t index, std::int32_t count) override;
    void transferProgress(std::int64_t sent, std::int64_t total) override;

  private:
    struct TableShown {
        FileTable table;
    };
    struct EntryChanged {
        std::int32_t index;
        FileEntry entry;
    };
    struct LogLine {
        std::string line;
    };
    struct LogEmptied {};
    struct ViewShown {
        ProjectView view;
    };
    struct LogShown {
        std::vector<std::string> lines;
    };
    struct EntryBegun {
        std::int32_t index;
        std::int32_t count;
    };
    struct BytesSent {
        std::int64_t sent;
        std::int64_t total;
    };
    using Event = std::variant<TableShown, EntryChanged, LogLine, LogEmptied, ViewShown, LogShown, EntryBegun,
                               BytesSent>;

    struct Question {
        enum class Kind { Message, YesNo, Quit } kind;
        std::string title;
        std::string text;
        MessageIcon icon = MessageIcon::Information;
        int exitStatus = 0;
        std::optional<bool> answer;
    };

    void queue(Event event);
    bool ask(Question question);
    static void Deliver(Event& event, ProjectEvents& view, const ShowLog& showLog);

    const Wake wake_;
    const LogReader readLog_;
    bool* cancelRequested_ = nullptr; // the run's own
    bool inputEnabled_ = false;       // the run's own
    std::atomic<bool> stopRequested_ = false;
    bool delivering_ = false; // the owner's own

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::vector<Event> queued_;
    std::optional<std::string> status_;
    std::optional<std::string> title_;
    std::optional<Question> question_;
    bool ended_ = false;
};

} // namespace qvn
