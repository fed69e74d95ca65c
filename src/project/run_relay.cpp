/*
 * Carries a run's reports and questions from the run's thread to the thread that owns the screen
 * and the view. Reports are queued under one mutex, with outdated ones dropped, while the status
 * line and the title keep just their latest text. The owner's delivery takes all of it out under
 * the lock and passes it on after releasing it. A question blocks the run until a delivery stores
 * the answer, so the owner must keep delivering for as long as the run may ask.
 */
#include "project/run_relay.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace qvn {

RunRelay::RunRelay(Wake wake, LogReader readLog) : wake_(std::move(wake)), readLog_(std::move(readLog)) {}

void RunRelay::runEnded()
{
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    // Called after the lock is released: a wake that calls ended or deliver directly would
    // otherwise lock the mutex twice on one thread.
    wake_();
}

bool RunRelay::ended() const
{
    const std::lock_guard lock(mutex_);
    return ended_;
}

// Appends a report, first dropping what it makes outdated. Log lines and other events stay in
// their order when a new table clears the older tables and entry changes.
void RunRelay::queue(Event event)
{
    const std::lock_guard lock(mutex_);
    // A new table makes the changes before it, and any table before it, news of the past.
    if (std::holds_alternative<TableShown>(event))
        std::erase_if(queued_, [](const Event& earlier) {
            return std::holds_alternative<TableShown>(earlier) ||
                   std::holds_alternative<EntryChanged>(earlier);
        });
    // Only the last count of bytes of a file in a row matters to a view.
    if (std::holds_alternative<BytesSent>(event) && !queued_.empty() &&
        std::holds_alternative<BytesSent>(queued_.back())) {
        // Replaces only a count at the very end of the queue, so the last count of one file
        // survives once the next file's EntryBegun follows it.
        queued_.back() = std::move(event);
        return;
    }
    queued_.push_back(std::move(event));
}

// Puts the question where deliver finds it and sleeps until the answer is there. There is room for
// one question, which suffices because the single run thread is blocked meanwhile.
bool RunRelay::ask(Question question)
{
    std::unique_lock lock(mutex_);
    // The reference stays valid through the wait, since nothing but the reset below empties
    // question_.
    const Question& asked = question_.emplace(std::move(question));
    lock.unlock();
    wake_();
    lock.lock();
    // The predicate covers an answer that came before the wait began, as well as a wakeup without
    // one.
    answered_.wait(lock, [&asked] { return asked.answer.has_value(); });
    const bool answer = asked.answer.value_or(false);
    question_.reset();
    return answer;
}

void RunRelay::deliver(Screen& screen, ProjectEvents& view, const ShowLog& showLog)
{
    // Screen and view calls may run a nested event loop that delivers again. What is queued by
    // then stays for a later delivery.
    if (delivering_)
        return;
    delivering_ = true;
    std::vector<Event> events;
    std::optional<std::string> status;
    std::optional<std::string> title;
    std::optional<Question> question;
    {
        const std::lock_guard lock(mutex_);
        // Taking the batch out under the lock lets the run go on reporting while the view works,
        // and lets the view's calls reach the relay without a deadlock.
        events.swap(queued_);
        status = std::exchange(status_, std::nullopt);
        title = std::exchange(title_, std::nullopt);
        // Copied, not moved: the original must stay in place, as the asker waits on its answer
        // field.
        if (question_ && !question_->answer)
            question = question_;
    }
    for (Event& event : events)
        Deliver(event, view, showLog);
    if (status)
        screen.setStatusText(*status);
    if (title)
        screen.setWindowTitle(*title);
    if (question) {
        // A message has no real answer; true merely releases the run.
        bool answer = true;
        switch (question->kind) {
        case Question::Kind::Message:
            screen.showMessage(question->title, question->text, question->icon);
            break;
        case Question::Kind::YesNo:
            answer = screen.askYesNo(question->title, question->text);
            break;
        case Question::Kind::Quit:
            screen.quitProgram(question->exitStatus);
        }
        {
            const std::lock_guard lock(mutex_);
            if (question_) // the asker waits for its answer, so its question is still there
                question_->answer = answer;
        }
        answered_.notify_all();
    }
    delivering_ = false;
}

// Calls the view method that matches the event's type. The last branch takes BytesSent, so a new
// event type needs a branch of its own before it. The event is not const because the log's lines
// are moved out of it.
void RunRelay::Deliver(Event& event, ProjectEvents& view, const ShowLog& showLog)
{
    std::visit(
        [&](auto& reported) {
            using Reported = std::decay_t<decltype(reported)>;
            if constexpr (std::is_same_v<Reported, TableShown>)
                view.tableReplaced(reported.table);
            else if constexpr (std::is_same_v<Reported, EntryChanged>)
                view.entryChanged(reported.index, reported.entry);
            else if constexpr (std::is_same_v<Reported, LogLine>)
                view.logLineWritten(reported.line);
            else if constexpr (std::is_same_v<Reported, LogEmptied>)
                view.logDeleted();
            else if constexpr (std::is_same_v<Reported, ViewShown>)
                view.viewWanted(reported.view);
            else if constexpr (std::is_same_v<Reported, LogShown>)
                showLog(std::move(reported.lines));
            else if constexpr (std::is_same_v<Reported, EntryBegun>)
                view.entryInProgress(reported.index, reported.count);
            else
                view.transferProgress(reported.sent, reported.total);
        },
        event);
}

void RunRelay::setStatusText(const std::string& text)
{
    const std::lock_guard lock(mutex_);
    status_ = text;
}

// Copies the owner's atomic request into the run's plain flag on the run's own thread, so a stop
// takes effect no sooner than the run's next call here. Without a flag set by stopsInto it does
// nothing.
void RunRelay::processMessages()
{
    // The owner's window is drawn on its own thread; all a run lets through is a stop request.
    if (stopRequested_ && cancelRequested_)
        *cancelRequested_ = true;
}

void RunRelay::setWindowTitle(const std::string& title)
{
    const std::lock_guard lock(mutex_);
    title_ = title;
}

void RunRelay::showMessage(const std::string& title, const std::string& text, MessageIcon icon)
{
    ask({Question::Kind::Message, title, text, icon, 0, std::nullopt});
}

bool RunRelay::askYesNo(const std::string& title, const std::string& text)
{
    return ask({Question::Kind::YesNo, title, text, MessageIcon::Question, 0, std::nullopt});
}

void RunRelay::quitProgram(int exitStatus)
{
    // The owner's screen ends the program.
    ask({Question::Kind::Quit, {}, {}, MessageIcon::Stop, exitStatus, std::nullopt});
    std::terminate(); // an owner that broke its screen's promise to end the program
}

void RunRelay::tableReplaced(const FileTable& table)
{
    // Only the used entries: the table's capacity may be far larger.
    FileTable copy;
    copy.entries.assign(table.entries.begin(), table.entries.begin() + table.count());
    copy.lastIndex = table.lastIndex;
    queue(TableShown{std::move(copy)});
}

void RunRelay::entryChanged(std::int32_t index, const FileEntry& entry)
{
    queue(EntryChanged{index, entry});
}

void RunRelay::logLineWritten(const std::string& line)
{
    queue(LogLine{line});
}

void RunRelay::logDeleted()
{
    queue(LogEmptied{});
}

void RunRelay::viewWanted(ProjectView view)
{
    // The log is read before queue takes the mutex, so a slow read does not hold up the owner.
    // Without a reader the owner is just told which view is wanted.
    if (view == ProjectView::Log && readLog_)
        queue(LogShown{readLog_()});
    else
        queue(ViewShown{view});
}

void RunRelay::entryInProgress(std::int32_t index, std::int32_t count)
{
    queue(EntryBegun{index, count});
}

void RunRelay::transferProgress(std::int64_t sent, std::int64_t total)
{
    queue(BytesSent{sent, total});
}

} // namespace qvn
