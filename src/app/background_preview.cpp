#include "app/background_preview.h"

#include <utility>

namespace qvn {

BackgroundPreview::BackgroundPreview(QObject* owner, std::function<void(RulesPreview)> shown)
    : QObject(owner), shown_(std::move(shown))
{
}

BackgroundPreview::~BackgroundPreview()
{
    stop();
}

// The walk asks between folders, so the wait is for one folder's listing at most.
void BackgroundPreview::stop()
{
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void BackgroundPreview::start(ProjectSettings settings, std::shared_ptr<const std::vector<KnownPath>> known)
{
    stop();
    const std::uint64_t generation = ++generation_;
    worker_ = std::jthread([this, generation, settings = std::move(settings),
                            known = std::move(known)](const std::stop_token& stop) {
        static const std::vector<KnownPath> none;
        RulesPreview preview =
            PreviewRules(settings, known ? *known : none, [&stop] { return stop.stop_requested(); });
        if (stop.stop_requested())
            return;
        // Queued to the window's thread; a start made meanwhile makes this one stale.
        QMetaObject::invokeMethod(
            this,
            [this, generation, preview = std::move(preview)]() mutable {
                if (generation != generation_)
                    return;
                shownGeneration_ = generation;
                shown_(std::move(preview));
            },
            Qt::QueuedConnection);
    });
}

} // namespace qvn
