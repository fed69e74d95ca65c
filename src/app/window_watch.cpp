#include "app/window_watch.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

namespace qvn {

WindowWatch::WindowWatch(std::unique_ptr<SiteWatch> watch, Calls calls)
    : watch_(std::move(watch)), calls_(std::move(calls)), due_(new QTimer(this))
{
    due_->setSingleShot(true);
    connect(due_, &QTimer::timeout, this, [this] { timeUp(); });
    rearm();
}

WindowWatch::~WindowWatch() = default;

void WindowWatch::projectBusy()
{
    watch_->projectBusy();
    rearm();
}

bool WindowWatch::ran(const ProjectSettings& settings)
{
    // A watch begun afresh closes the descriptor the notifier looks at; the notifier goes first.
    events_.reset();
    const bool begunAfresh = watch_->ran(settings);
    rearm();
    return begunAfresh;
}

void WindowWatch::rearm()
{
    if (events_ && events_->socket() != watch_->descriptor())
        events_.reset(); // the watch gave up
    if (!events_ && watch_->descriptor() >= 0) {
        events_ = std::make_unique<QSocketNotifier>(watch_->descriptor(), QSocketNotifier::Read);
        connect(events_.get(), &QSocketNotifier::activated, this, [this] { takeEvents(); });
    }
    if (events_)
        events_->setEnabled(true);
    due_->stop();
    if (const std::optional<SiteWatch::Clock::time_point> wakeAt = watch_->wakeAt()) {
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - SiteWatch::Clock::now()).count();
        due_->start(static_cast<int>(std::max<long long>(0, wait)));
    }
}

void WindowWatch::takeEvents()
{
    const bool fellBack = watch_->takeEvents();
    rearm(); // before the window may let events through again
    if (fellBack)
        calls_.fellBack();
}

void WindowWatch::timeUp()
{
    if (watch_->due()) {
        // What changes while the run goes on waits in the kernel until the run has told the watch
        // it is done, so that it counts as a change after the run, not one the run took in.
        if (events_)
            events_->setEnabled(false);
        calls_.runDue();
    } else
        rearm();
}

} // namespace qvn
