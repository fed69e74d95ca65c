/*
 * Puts the outcome of an update and of an upload run into words of the chosen language. An update
 * becomes one status line. A run with errors becomes a box whose text RunFailureText builds and
 * ShowRunFailure shows, returning the wish for the log as a bool for the caller to act on.
 */
#include "app/run_report.h"

#include "lang/counted_text.h"
#include "lang/message_numbers.h"
#include "publish/failure_advice.h"
#include "publish/upload_plan.h"

#include <QMessageBox>
#include <QPushButton>

namespace qvn {

std::string UpdateSummaryLine(const UpdateSummary& summary, const LanguageCatalogue& language)
{
    return language.LanguageTextArgs(Message::UpdateSummary,
                                     {std::to_string(summary.added), std::to_string(summary.modified),
                                      std::to_string(summary.gone), std::to_string(summary.checked),
                                      ShortDuration(summary.elapsed)});
}

QString RunFailureText(const UploadOutcome& outcome, const LanguageCatalogue& language)
{
    // The first failure alone picks the advice. An empty list and a first failure without a kind
    // both end as nullopt, which gives the advice to see the log.
    const std::optional<SessionFailure> failure =
        outcome.failures.empty() ? std::nullopt : outcome.failures.front().failure;
    const std::int32_t advice = failure ? AdviceMessage(*failure) : MessageNumber(Message::AdviceSeeLog);
    const std::string heading = CountedText(language.LanguageTextArgs(
        MessageNumber(Message::RunFailedHeading), {std::to_string(outcome.failed())}));
    return QString::fromStdString(heading + "\n\n" + outcome.firstErrorLine() + "\n\n" +
                                  language.LanguageText(advice));
}

bool ShowRunFailure(QWidget* owner, const UploadOutcome& outcome, const LanguageCatalogue& language)
{
    QMessageBox box(QMessageBox::Warning, "Quorvane", RunFailureText(outcome, language), QMessageBox::Ok,
                    owner);
    box.setObjectName("RunFailureBox");
    // Left to itself Qt guesses the format, and an error line with angle brackets could be taken
    // for markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* showLog =
        box.addButton(QString::fromStdString(language.LanguageText(MessageNumber(Message::ShowLogButton))),
                      QMessageBox::ActionRole);
    showLog->setObjectName("btShowLog");
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == showLog;
}

} // namespace qvn
