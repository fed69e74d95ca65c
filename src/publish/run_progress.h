#pragma once

#include "lang/language_catalogue.h"
#include "publish/upload_outcome.h"
#include "publish/upload_plan.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qvn {

// "37 sent, 1 removed, 2 failed, 1.2 MB in 4 s": the status line at the end of an upload.
std::string SummaryLine(const UploadOutcome& outcome, const LanguageCatalogue& language);

// Files and bytes of an upload done of its plan, with the speed and the time left, from the
// progress the run reports. Times come from the caller, so the sums are the same for any clock.
class UploadMeter {
  public:
    using Clock = std::chrono::steady_clock;

    UploadMeter(const UploadPlan& plan, Clock::time_point start);

    // Work on entry index has begun (the run reports each entry it works on).
    void entryStarted(std::int32_t index);
    // Bytes of the file being sent: sent of its total.
    void fileBytes(std::int64_t sent);
    // The run has ended: the file being sent, if any, is done with.
    void finish();
    void setNow(Clock::time_point now) { now_ = now; }

    std::int32_t filesDone() const { return filesDone_; }
    std::int32_t filesTotal() const { return plan_.filesSent; }
    std::int64_t bytesDone() const { return bytesBefore_ + currentBytes_; }
    std::int64_t bytesTotal() const { return plan_.bytesToSend; }
    // Of 1000, by bytes where there are any, else by operations.
    int permille() const;
    // Bytes per second since the start; nothing before a second has passed.
    std::optional<double> bytesPerSecond() const;
    std::optional<std::chrono::seconds> timeLeft() const;
    // "12 of 40 files, 1.2 MB of 9.0 MB, 350.0 KB/s, 23 s left".
    std::string text(const LanguageCatalogue& language) const;

  private:
    const PlannedOperation* operationOf(std::int32_t index) const;

    UploadPlan plan_;
    Clock::time_point start_;
    Clock::time_point now_;
    std::int32_t operationsStarted_ = 0;
    std::int32_t filesDone_ = 0;
    std::int64_t bytesBefore_ = 0; // of the files finished
    std::int64_t currentBytes_ = 0;
    std::int64_t currentSize_ = 0;
    bool sending_ = false;
};

} // namespace qvn
