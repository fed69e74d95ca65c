#pragma once

#include "local/site_watch.h"

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace qvn {

// A watch of the project's folder on the window's event loop: its events and the time its next
// run falls due wake the loop, and a run that falls due is handed to the window, which then tells
// the watch how it went.
class WindowWatch : public QObject {
    Q_OBJECT

  public:
    struct Calls {
        std::function<void()> runDue;   // Update and upload now
        std::function<void()> fellBack; // the watch has just had to give up, polled from now on
    };

    WindowWatch(std::unique_ptr<SiteWatch> watch, Calls calls);
    ~WindowWatch() override;

    const SiteWatch& site() const { return *watch_; }
    // After runDue, one of these two, which wait afresh.
    // The project or the window was busy: the run is tried again a moment later.
    void projectBusy();
    // The run took place; true when the watch began afresh, to be told as at its start.
    bool ran(const ProjectSettings& settings);

  private:
    // Waits afresh for what the watch now waits for.
    void rearm();
    void takeEvents();
    void timeUp();

    std::unique_ptr<SiteWatch> watch_;
    Calls calls_;
    // Declared after the watch, so it goes before the watch closes the descriptor it looks at.
    std::unique_ptr<QSocketNotifier> events_;
    QTimer* due_ = nullptr;
};

} // namespace qvn
