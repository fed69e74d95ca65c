#pragma once

#include "lang/language_catalogue.h"
#include "publish/remote_compare.h"

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace qvn {

// What a comparison with the server would change in the table, before it changes anything: the
// entries that differ or are there already, and the server's own paths, each of which the user
// may tick for removal at the next upload. Cancel is the default button.
class CompareDialog : public QDialog {
    Q_OBJECT

  public:
    CompareDialog(QWidget* owner, const FileTable& table, const ServerComparison& comparison,
                  const LanguageCatalogue& language);

    // The server's own paths ticked for removal, as ServerOnlyPath names them.
    std::vector<std::string> chosenForRemoval() const;

    QLabel* laSummary = nullptr;
    QListWidget* liFindings = nullptr;
    QLabel* laServerOnly = nullptr; // shown only when the server holds paths of its own
    QListWidget* liServerOnly = nullptr;
    QPushButton* btApply = nullptr;
    QPushButton* btCancel = nullptr;

  private:
    const ServerComparison& comparison_;
};

} // namespace qvn
