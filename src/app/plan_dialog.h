#pragma once

#include "lang/language_catalogue.h"
#include "publish/upload_plan.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace qvn {

// What an upload is about to remove from the server, with what it creates and sends, before
// anything happens there. Cancel is the default button, so that Enter pressed by habit removes
// nothing.
class PlanDialog : public QDialog {
    Q_OBJECT

  public:
    PlanDialog(QWidget* owner, const UploadPlan& plan, const LanguageCatalogue& language);

    QLabel* laRemovals = nullptr;
    QListWidget* liRemovals = nullptr;
    QLabel* laIgnored = nullptr; // shown only when entries marked I are among the removals
    QLabel* laTransfers = nullptr;
    QPushButton* btUpload = nullptr;
    QPushButton* btCancel = nullptr;
};

// True when the upload may go ahead: at once when it removes nothing, else when the user chose
// Upload in the plan dialog.
bool ConfirmUploadPlan(QWidget* owner, const UploadPlan& plan, const LanguageCatalogue& language);

} // namespace qvn
