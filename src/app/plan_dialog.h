#pragma once

#include "lang/language_catalogue.h"
#include "publish/upload_plan.h"

#include <QDialog>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvn {

// Every operation of an upload before anything happens on the server, grouped into removals,
// folders to create and files to send, each group counted; first, where safe mode found them, the
// files changed on the server since their upload, each with the user's choice. Unticking an entry leaves it
// out of this upload; it keeps its mark. What the others need goes with it: a folder left uncreated takes
// what lies in it along, a file kept on the server keeps the folders around it there. Cancel is the default
// button while something is removed, so that Enter pressed by habit removes nothing.
class PlanDialog : public QDialog {
    Q_OBJECT

  public:
    PlanDialog(QWidget* owner, const UploadPlan& plan, const LanguageCatalogue& language,
               bool onlyForRemovals = false, std::vector<ServerConflict> conflicts = {});

    // What becomes of a file changed on the server: left for a later run (what the run does
    // unasked), its change overwritten, the server's copy kept as the published one, or fetched
    // beside the local file for a look, the file left for a later run.
    enum class ConflictChoice { Leave, Overwrite, KeepServerCopy, FetchServerCopy };
    ConflictChoice conflictChoice(std::size_t conflict) const;

    // The plan with what is unticked left out.
    UploadPlan chosenPlan() const;
    // The entries (table indexes) unticked.
    std::unordered_set<std::int32_t> leftOut() const;
    bool onlyForRemovals() const;

    // The group rows; children are the operations in the order the run does them, and last what
    // the protection leaves alone.
    enum Group { Conflicts, Removals, Folders, Files, Protected, kGroups };
    QTreeWidgetItem* group(Group which) const { return groups_[which]; }
    // The row of an entry's operation, or nullptr when the plan does nothing with it.
    QTreeWidgetItem* rowOf(const std::string& fileName) const;

    QLabel* laSummary = nullptr;
    QLineEdit* txFilter = nullptr;
    QTreeWidget* tvPlan = nullptr;
    QLabel* laIgnored = nullptr; // shown only when entries marked I are among the removals
    QCheckBox* ckOnlyForRemovals = nullptr;
    std::vector<QComboBox*> conflictChoices; // one per conflict, in the order given
    QPushButton* btUpload = nullptr;
    QPushButton* btCancel = nullptr;

  private:
    void fill();
    void fillConflicts();
    void fillProtected();
    void ticked(QTreeWidgetItem* row);
    void setTicked(QTreeWidgetItem* row, bool on);
    // The planned rows below the folder, in one group's sorted paths.
    void forEachWithin(const std::string& folder, bool removals, bool on);
    void forEachAround(const std::string& fileName, bool removals, bool on);
    void showCounts();
    void applyFilter(const QString& text);

    UploadPlan plan_;
    const LanguageCatalogue& language_;
    std::vector<ServerConflict> conflicts_;
    QTreeWidgetItem* groups_[kGroups] = {};
    std::vector<QTreeWidgetItem*> rows_; // by operation
    // The operations' names in binary order, each with its operation, per side of the run.
    struct Named {
        std::string fileName;
        std::size_t operation;
        bool operator<(const Named& other) const { return fileName < other.fileName; }
    };
    std::vector<Named> removalNames_;
    std::vector<Named> creationNames_;
    bool propagating_ = false;
    bool countsPending_ = false;
};

// What the user lets go ahead after seeing the plan, and whether they want it asked only when
// something is removed.
struct PlanChoice {
    UploadPlan plan;
    bool onlyForRemovals = false;
    std::vector<ServerConflict> overwrite; // the conflicts whose server change the run overwrites
    std::vector<ServerConflict> keep;      // those whose server copy stays as the published one
    std::vector<ServerConflict> fetch;     // those whose server copy the run fetches for a look
};

// Shows the plan before every upload, or only when it removes something and nothing changed on
// the server if onlyForRemovals says so; nullopt when the user cancelled.
std::optional<PlanChoice> ConfirmUploadPlan(QWidget* owner, const UploadPlan& plan,
                                            const LanguageCatalogue& language, bool onlyForRemovals,
                                            const std::vector<ServerConflict>& conflicts = {});

} // namespace qvn
