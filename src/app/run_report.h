#pragma once

#include "lang/language_catalogue.h"
#include "publish/upload_outcome.h"
#include "scan/update_summary.h"

#include <QString>

class QWidget;

namespace qvn {

// What Update found, for the status line.
std::string UpdateSummaryLine(const UpdateSummary& summary, const LanguageCatalogue& language);

// The text of the box after a run that wrote ERROR lines: how many, the first one as the log
// has it, and what a site owner can do about it.
QString RunFailureText(const UploadOutcome& outcome, const LanguageCatalogue& language);

// Shows that box with OK and Show log; true when the user asked for the log.
bool ShowRunFailure(QWidget* owner, const UploadOutcome& outcome, const LanguageCatalogue& language);

} // namespace qvn
