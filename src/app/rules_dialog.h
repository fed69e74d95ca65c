#pragma once

#include "lang/language_catalogue.h"
#include "scan/rules_preview.h"

#include <QDialog>
#include <QTimer>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvn {

class BackgroundPreview;
struct Workspace;

// Project > Rules: the project's own exclude and protect patterns, one a line in gitignore's
// format, and whether what becomes excluded is removed from the server. A moment after each change
// the list shows what the patterns as they stand exclude from the local folder (with its .qvnignore
// files) and protect of what the project knows, each path with its rule; the walk runs away from
// the window. OK takes the patterns into the project; Cancel leaves it as it was.
class RulesDialog : public QDialog {
    Q_OBJECT

  public:
    RulesDialog(QWidget* owner, Workspace& ws, const LanguageCatalogue& language);
    ~RulesDialog() override;

    // Whether the list still waits for the patterns as they stand.
    bool looking() const;

    QPlainTextEdit* excludeEdit = nullptr;
    QPlainTextEdit* protectEdit = nullptr;
    QCheckBox* deleteExcludedBox = nullptr;
    QLabel* lookingLabel = nullptr;
    // Two groups, the excluded and the protected paths, each counted; a row's second column is
    // its rule.
    QTreeWidget* ruledList = nullptr;
    QTreeWidgetItem* excludedGroup = nullptr;
    QTreeWidgetItem* protectedGroup = nullptr;

  private:
    void look();
    void showRuled(const RulesPreview& preview);
    ProjectSettings editedSettings() const;

    Workspace& ws_;
    const LanguageCatalogue& language_;
    std::shared_ptr<const std::vector<KnownPath>>
        known_; // the entries, taken once: nothing changes them meanwhile
    BackgroundPreview* preview_ = nullptr;
    QTimer typed_; // a walk of the folder once the typing pauses, not at each key
};

} // namespace qvn
