/*
 * Turns the reports of a run into the figures of its progress line. Each entryStarted closes the
 * file before it, finds the planned operation and notes its size; fileBytes then moves the count
 * within that file, and finish closes the last one. Speed and time left are worked out from these
 * sums and the time last given to setNow, so they are only as fresh as that call.
 */
#include "publish/run_progress.h"

#include "lang/counted_text.h"
#include "lang/message_numbers.h"

#include <algorithm>
#include <cmath>

namespace qvn {

std::string SummaryLine(const UploadOutcome& outcome, const LanguageCatalogue& language)
{
    return language.LanguageTextArgs(MessageNumber(Message::RunSummary),
                                     {std::to_string(outcome.filesSent), std::to_string(outcome.removed),
                                      std::to_string(outcome.failed()), SizeText(outcome.bytesSent),
                                      ShortDuration(outcome.elapsed)});
}

UploadMeter::UploadMeter(const UploadPlan& plan, Clock::time_point start)
    : plan_(plan), start_(start), now_(start)
{
}

// Looks forward only, so an index already passed gives nullptr unless the plan holds it again
// further on. The pointer reaches into plan_, which entryStarted needs to work out the position.
const PlannedOperation* UploadMeter::operationOf(std::int32_t index) const
{
    // The run goes through the plan in its order, so the next operation is the one asked for
    // unless the run skipped some (a stop, a failed pass).
    for (std::size_t at = static_cast<std::size_t>(operationsStarted_); at < plan_.operations.size(); ++at)
        if (plan_.operations[at].index == index)
            return &plan_.operations[at];
    return nullptr;
}

void UploadMeter::finish()
{
    // Lets entryStarted and the end of the run both call this without counting a file twice.
    if (!sending_)
        return;
    // Sent or failed, the file is behind the run: its whole size counts as passed.
    ++filesDone_;
    bytesBefore_ += currentSize_;
    currentBytes_ = 0;
    sending_ = false;
}

void UploadMeter::entryStarted(std::int32_t index)
{
    finish();
    const PlannedOperation* operation = operationOf(index);
    if (!operation)
        return;
    // The position in the plan plus one: finding the operation at position 4 gives 5, so skipped
    // operations count as started and the next search begins behind this one.
    operationsStarted_ = static_cast<std::int32_t>(operation - plan_.operations.data()) + 1;
    if (operation->action == PlannedAction::Send) {
        sending_ = true;
        currentSize_ = operation->bytes;
    }
}

void UploadMeter::fileBytes(std::int64_t sent)
{
    // The planned size is the ceiling, so a file that has grown since the plan was made cannot
    // push the sum past what finish will add for it.
    if (sending_)
        currentBytes_ = std::clamp<std::int64_t>(sent, 0, currentSize_);
}

int UploadMeter::permille() const
{
    // Multiplied before dividing, as whole numbers would otherwise give 0 until the end: 300 of
    // 1200 bytes is 250.
    if (bytesTotal() > 0)
        return static_cast<int>(std::min<std::int64_t>(1000, bytesDone() * 1000 / bytesTotal()));
    // Nothing to do counts as done, and the division below never meets a zero.
    if (plan_.operations.empty())
        return 1000;
    return static_cast<int>(operationsStarted_ * 1000 / static_cast<std::int32_t>(plan_.operations.size()));
}

std::optional<double> UploadMeter::bytesPerSecond() const
{
    const double seconds = std::chrono::duration<double>(now_ - start_).count();
    if (seconds < 1.0)
        return std::nullopt;
    return static_cast<double>(bytesDone()) / seconds;
}

std::optional<std::chrono::seconds> UploadMeter::timeLeft() const
{
    const std::optional<double> speed = bytesPerSecond();
    if (!speed || *speed <= 0.0)
        return std::nullopt;
    const double left = static_cast<double>(bytesTotal() - bytesDone()) / *speed;
    // Rounded up, so 1000 bytes left at 300 a second show 4 s, not 3.
    return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(std::max(0.0, left))));
}

std::string UploadMeter::text(const LanguageCatalogue& language) const
{
    const std::optional<double> speed = bytesPerSecond();
    const std::optional<std::chrono::seconds> left = timeLeft();
    return CountedText(language.LanguageTextArgs(MessageNumber(Message::UploadProgress),
                                                 {std::to_string(filesDone()), std::to_string(filesTotal()),
                                                  SizeText(bytesDone()), SizeText(bytesTotal()),
                                                  speed ? SizeText(static_cast<std::int64_t>(*speed)) : "-",
                                                  left ? ShortDuration(*left) : "-"}));
}

} // namespace qvn
