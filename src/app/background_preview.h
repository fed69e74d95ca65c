#pragma once

#include "scan/rules_preview.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qvn {

// Works out a RulesPreview on a thread of its own, so a large folder never holds up the window.
// A newer start stops the one before, whose result is never shown; what is shown arrives on the
// window's thread. The thread ends with the object.
class BackgroundPreview : public QObject {
    Q_OBJECT

  public:
    BackgroundPreview(QObject* owner, std::function<void(RulesPreview)> shown);
    ~BackgroundPreview() override;

    // settings: a copy, so the thread shares nothing with the window.
    void start(ProjectSettings settings, std::shared_ptr<const std::vector<KnownPath>> known);
    // Whether a start is still to be shown.
    bool busy() const { return shownGeneration_ != generation_; }

  private:
    void stop();

    std::function<void(RulesPreview)> shown_;
    std::uint64_t generation_ = 0;
    std::uint64_t shownGeneration_ = 0;
    std::jthread worker_;
};

} // namespace qvn
