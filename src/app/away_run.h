#pragma once

#include "project/run_relay.h"
#include "project/workspace.h"

#include <QObject>
#include <functional>

// Carries a command of the open project out on a thread of its own while the window goes on
// drawing and scrolling. For the run's length the project belongs to the run: it moves into the
// run's workspace and back when the run ends, so the window's thread never touches it meanwhile.
// What the run reports reaches the window in batches, at the window's pace.
class QEventLoop;

namespace qvn {

class AwayRun : public QObject {
    Q_OBJECT

  public:
    // What the window does around each batch: before, as the view stands; after, once it is in.
    struct Batches {
        std::function<void()> before;
        std::function<void()> after;
        RunRelay::ShowLog showLog;
    };

    AwayRun(Workspace& project, Batches batches);

    // Runs work on its own thread with the project and returns once it is done and the project
    // is back; the window's events are handled meanwhile.
    void carryOut(const std::function<void(Workspace&)>& work);
    // The window's stop request (Escape, answered Yes); the run takes it at its next step.
    void requestStop();

  private:
    void deliverBatch();

    Workspace& project_;
    Batches batches_;
    // While carryOut runs.
    RunRelay* relay_ = nullptr;
    QEventLoop* loop_ = nullptr;
};

} // namespace qvn
