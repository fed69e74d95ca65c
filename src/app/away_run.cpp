#include "app/away_run.h"

#include "app/log_lines.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

namespace qvn {

namespace {

// How often the window takes what the run reported: often enough to look live, seldom enough that
// drawing costs the run nothing.
constexpr std::chrono::milliseconds kBatchInterval{50};

} // namespace

AwayRun::AwayRun(Workspace& project, Batches batches) : project_(project), batches_(std::move(batches)) {}

void AwayRun::carryOut(const std::function<void(Workspace&)>& work)
{
    const Workspace* running = nullptr;
    RunRelay relay(
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { deliverBatch(); }, Qt::QueuedConnection);
        },
        [&running] {
            // Read on the run's thread, which alone writes the log while it runs.
            return ReadShownLogLines(running->settings.logPath);
        });
    // The run's texts fail through the relay: a stop box must come from the window's thread.
    LanguageCatalogue texts(project_.language, relay);
    Workspace away(relay, relay, texts);
    running = &away;
    HandOverProject(project_, away);
    relay.stopsInto(away.cancelRequested);

    QEventLoop loop;
    QTimer pace;
    pace.setInterval(kBatchInterval);
    connect(&pace, &QTimer::timeout, this, [this] { deliverBatch(); });
    relay_ = &relay;
    loop_ = &loop;
    pace.start();
    std::thread worker([&] {
        work(away);
        relay.runEnded(); // wakes a delivery, which ends the loop, also one that has not begun yet
    });
    loop.exec();
    pace.stop();
    worker.join();
    loop_ = nullptr;
    deliverBatch(); // what came after the last batch
    relay_ = nullptr;
    HandOverProject(away, project_);
}

void AwayRun::requestStop()
{
    if (relay_)
        relay_->requestStop();
}

void AwayRun::deliverBatch()
{
    if (!relay_)
        return;
    if (batches_.before)
        batches_.before();
    relay_->deliver(project_.screen, project_.events, batches_.showLog);
    if (batches_.after)
        batches_.after();
    if (loop_ && relay_->ended())
        loop_->quit();
}

} // namespace qvn
