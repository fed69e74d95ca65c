/*
 * Shows an upload plan as a tree of tick boxes and hands back the part the user lets stand.
 * ConfirmUploadPlan runs the dialog and then reads ticks and combo boxes straight from the
 * widgets, which are the only record of the choices. The rows in rows_ stand in the order of
 * plan_.operations and each carries its position there, so either leads to the other. A changed
 * tick arrives in ticked, which carries it on to related rows and queues one recount. plan_ itself
 * is not altered: chosenPlan derives a reduced plan from it.
 */
#include "app/plan_dialog.h"

#include "lang/counted_text.h"
#include "lang/message_numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qvn {

namespace {

constexpr int kOperationRole = Qt::UserRole; // the row's operation in the plan; -1 on a group row

QString Text(const LanguageCatalogue& language, Message message,
             const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(CountedText(language.LanguageTextArgs(MessageNumber(message), arguments)));
}

// "img/logo.gif": the name as people write paths, "/" between folders.
QString ShownPath(const std::string& fileName)
{
    QString path = QString::fromStdString(fileName);
    path.replace('\\', '/');
    return path;
}

// Send, like any value without a case of its own, ends in Files. Conflicts and Protected are never
// returned, since their rows come from other lists than the operations.
PlanDialog::Group GroupOf(PlannedAction action)
{
    switch (action) {
    case PlannedAction::Remove:
        return PlanDialog::Removals;
    case PlannedAction::Create:
        return PlanDialog::Folders;
    case PlannedAction::Send:
        break;
    }
    return PlanDialog::Files;
}

} // namespace

// The plan is copied and the conflicts are moved in, but the catalogue is kept by reference and
// must outlive the dialog. After the move only conflicts_ holds the conflicts; the parameter must
// not be read in the body.
PlanDialog::PlanDialog(QWidget* owner, const UploadPlan& plan, const LanguageCatalogue& language,
                       bool onlyForRemovals, std::vector<ServerConflict> conflicts)
    : QDialog(owner), plan_(plan), language_(language), conflicts_(std::move(conflicts))
{
    setObjectName("PlanDialog");
    setWindowTitle(Text(language, Message::PlanTitle));
    if (owner)
        setWindowIcon(owner->windowIcon());
    auto* layout = new QVBoxLayout(this);

    laSummary = new QLabel(this);
    laSummary->setObjectName("laSummary");
    laSummary->setWordWrap(true);
    layout->addWidget(laSummary);

    txFilter = new QLineEdit(this);
    txFilter->setObjectName("txFilter");
    txFilter->setPlaceholderText(Text(language, Message::PlanFilterPlaceholder));
    txFilter->setClearButtonEnabled(true);
    layout->addWidget(txFilter);

    tvPlan = new QTreeWidget(this);
    tvPlan->setObjectName("tvPlan");
    tvPlan->setColumnCount(2);
    tvPlan->setHeaderLabels({Text(language, Message::PathColumn), Text(language, Message::SizeColumn)});
    tvPlan->setUniformRowHeights(true);
    tvPlan->setSelectionMode(QAbstractItemView::NoSelection);
    tvPlan->header()->setStretchLastSection(false);
    tvPlan->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvPlan->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(tvPlan, 1);

    auto* note = new QLabel(Text(language, Message::PlanLeaveOutNote), this);
    note->setWordWrap(true);
    layout->addWidget(note);

    laIgnored = new QLabel(Text(language, Message::PlanIgnoredRemoved), this);
    laIgnored->setObjectName("laIgnored");
    laIgnored->setWordWrap(true);
    laIgnored->setVisible(plan.ignoredRemoved > 0);
    layout->addWidget(laIgnored);

    ckOnlyForRemovals = new QCheckBox(Text(language, Message::PlanOnlyForRemovals), this);
    ckOnlyForRemovals->setObjectName("ckOnlyForRemovals");
    ckOnlyForRemovals->setChecked(onlyForRemovals);
    layout->addWidget(ckOnlyForRemovals);

    auto* buttons = new QDialogButtonBox(this);
    btUpload = buttons->addButton(Text(language, Message::PlanUploadButton), QDialogButtonBox::AcceptRole);
    btUpload->setObjectName("btUpload");
    btCancel = buttons->addButton(Text(language, Message::CancelButton), QDialogButtonBox::RejectRole);
    btCancel->setObjectName("btCancel");
    // Conflicts count here as well, so Cancel is the default button even when the plan removes
    // nothing but a file has changed on the server.
    const bool removes = plan.removesAnything() || !conflicts_.empty();
    // Push buttons in a QDialog are auto-default, so the one with the focus would take Enter over
    // from the default button chosen below.
    btUpload->setAutoDefault(false);
    btCancel->setAutoDefault(false);
    (removes ? btCancel : btUpload)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Filled and counted before the signals are connected; otherwise each row set up here would
    // run through ticked while rows_ and the name lists are still incomplete.
    fill();
    showCounts();
    connect(tvPlan, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) { ticked(row); });
    connect(txFilter, &QLineEdit::textChanged, this, [this](const QString& text) { applyFilter(text); });
    resize(640, 480);
}

// Builds the group rows first, then one row for each operation under its group, and last the
// conflict and protected rows, which have no operation behind them.
void PlanDialog::fill()
{
    // The order of this list is the order on screen. With auto-tristate a click on a group sets
    // all its children, and a group whose children differ shows as partly ticked.
    for (const Group which : {Conflicts, Removals, Folders, Files, Protected}) {
        auto* row = new QTreeWidgetItem(tvPlan);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        row->setData(0, kOperationRole, -1);
        row->setCheckState(0, Qt::Checked);
        row->setExpanded(true);
        groups_[which] = row;
    }
    rows_.reserve(plan_.operations.size());
    for (std::size_t at = 0; at < plan_.operations.size(); ++at) {
        const PlannedOperation& operation = plan_.operations[at];
        auto* row = new QTreeWidgetItem(groups_[GroupOf(operation.action)]);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setText(0, ShownPath(operation.entry.fileName) + (operation.entry.folder ? "/" : ""));
        if (operation.action == PlannedAction::Send) {
            row->setText(1, QString::fromStdString(SizeText(operation.bytes)));
            row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
        row->setData(0, kOperationRole, static_cast<int>(at));
        row->setCheckState(0, Qt::Checked);
        // Pushed for every operation without exception, so that rows_[at] belongs to
        // plan_.operations[at]; rowOf, leftOut and the two forEach methods index by that.
        rows_.push_back(row);
        (operation.action == PlannedAction::Remove ? removalNames_ : creationNames_)
            .push_back({operation.entry.fileName, at});
    }
    // forEachWithin and forEachAround search these lists with lower_bound, which needs them
    // sorted. Creations hold both folders and files to send, so a folder finds its files there.
    std::sort(removalNames_.begin(), removalNames_.end());
    std::sort(creationNames_.begin(), creationNames_.end());
    fillConflicts();
    fillProtected();
    // Has to follow both fill calls above, as only then is it known which groups stayed empty.
    for (QTreeWidgetItem* row : groups_)
        row->setHidden(row->childCount() == 0);
}

void PlanDialog::fillConflicts()
{
    QTreeWidgetItem* group = groups_[Conflicts];
    group->setFlags(Qt::ItemIsEnabled); // chosen row by row, never ticked
    // Dropping the checkable flag only stops clicks; the box is drawn as long as the item has a
    // check state, so the state fill gave it is removed too.
    group->setData(0, Qt::CheckStateRole, QVariant());
    group->setText(0, Text(language_, Message::PlanConflictGroup, {std::to_string(conflicts_.size())}));
    // The choices come as one text with "@" between them. Their order must be that of
    // ConflictChoice, because conflictChoice casts the combo box's index to the enum: index 1 is
    // read as Overwrite.
    const QStringList choices = Text(language_, Message::PlanConflictChoices).split('@');
    for (const ServerConflict& conflict : conflicts_) {
        auto* row = new QTreeWidgetItem(group);
        row->setFlags(Qt::ItemIsEnabled);
        row->setData(0, kOperationRole, -1);
        row->setText(0, ShownPath(conflict.fileName) + "  (" +
                            Text(language_, Message::PlanConflictChange, {conflict.change}) + ")");
        row->setToolTip(0, row->text(0));
        auto* choice = new QComboBox(tvPlan);
        choice->addItems(choices);
        choice->setCurrentIndex(static_cast<int>(ConflictChoice::Leave));
        // The tree takes ownership of the combo box; conflictChoices keeps a plain pointer to it
        // for reading the choice later.
        tvPlan->setItemWidget(row, 1, choice);
        conflictChoices.push_back(choice);
    }
}

// What the run leaves alone whatever the user ticks: told, never ticked.
void PlanDialog::fillProtected()
{
    QTreeWidgetItem* group = groups_[Protected];
    group->setFlags(Qt::ItemIsEnabled);
    group->setData(0, Qt::CheckStateRole, QVariant());
    group->setText(
        0, Text(language_, Message::PlanProtectedGroup, {std::to_string(plan_.protectedSkips.size())}));
    const QStringList reasons = Text(language_, Message::PlanProtectedReasons).split('@');
    for (const ProtectedSkip& skip : plan_.protectedSkips) {
        auto* row = new QTreeWidgetItem(group);
        row->setFlags(Qt::ItemIsEnabled);
        row->setData(0, kOperationRole, -1);
        // The reason's number picks its text, so the "@" list must follow the order of that enum.
        // value() gives an empty string for a number beyond the list, where operator[] would be
        // out of bounds.
        row->setText(0, ShownPath(skip.entry.fileName) + (skip.entry.folder ? "/" : "") + "  (" +
                            reasons.value(static_cast<int>(skip.reason)) + ")");
    }
}

// The argument is the position in the conflicts given to the constructor, not a table index; at()
// throws when it is out of range.
PlanDialog::ConflictChoice PlanDialog::conflictChoice(std::size_t conflict) const
{
    return static_cast<ConflictChoice>(conflictChoices.at(conflict)->currentIndex());
}

// Compares with the name as the plan stores it, with backslashes, not with the path on screen. The
// search is linear and the first match wins.
QTreeWidgetItem* PlanDialog::rowOf(const std::string& fileName) const
{
    for (std::size_t at = 0; at < plan_.operations.size(); ++at)
        if (plan_.operations[at].entry.fileName == fileName)
            return rows_[at];
    return nullptr;
}

void PlanDialog::setTicked(QTreeWidgetItem* row, bool on)
{
    const Qt::CheckState wanted = on ? Qt::Checked : Qt::Unchecked;
    // Each real change fires itemChanged and so comes back into ticked; rows that already stand
    // right are skipped to spare that.
    if (row->checkState(0) != wanted)
        row->setCheckState(0, wanted);
}

// Names below a folder lie in the binary order between "folder\" and "folder]" ("]" follows "\").
void PlanDialog::forEachWithin(const std::string& folder, bool removals, bool on)
{
    const std::vector<Named>& names = removals ? removalNames_ : creationNames_;
    // For "img" the range runs from "img\" up to "img]". It takes in "img\a.gif" and
    // "img\sub\b.gif", but not "img" itself, which is shorter, nor "img2\c.gif", as "2" sorts
    // before "\". The 0 is a filler, since Named compares by name alone.
    auto at = std::lower_bound(names.begin(), names.end(), Named{folder + "\\", 0});
    const auto end = std::lower_bound(names.begin(), names.end(), Named{folder + "]", 0});
    for (; at != end; ++at)
        setTicked(rows_[at->operation], on);
}

void PlanDialog::forEachAround(const std::string& fileName, bool removals, bool on)
{
    const std::vector<Named>& names = removals ? removalNames_ : creationNames_;
    // Walks up from the innermost folder: "a\b\c.txt" gives "a\b", then "a". The test for slash >
    // 0 also keeps slash - 1 from wrapping round to npos, which would start the search again at
    // the end of the name.
    for (auto slash = fileName.rfind('\\'); slash != std::string::npos && slash > 0;
         slash = fileName.rfind('\\', slash - 1)) {
        const auto folder = std::lower_bound(names.begin(), names.end(), Named{fileName.substr(0, slash), 0});
        // lower_bound gives the first name not below the one sought, which may be another one. A
        // folder without an operation in this list has no row and is passed over.
        if (folder != names.end() && folder->fileName == fileName.substr(0, slash))
            setTicked(rows_[folder->operation], on);
    }
}

// A folder that is not made takes what goes into it along; a file that goes in brings its
// folders back. A file kept on the server keeps the folders around it; a folder removed takes
// along what lies in it.
void PlanDialog::ticked(QTreeWidgetItem* row)
{
    const int at = row->data(0, kOperationRole).toInt();
    // Group, conflict and protected rows carry -1 and only lead to a recount. While propagating_
    // is set, the changes made by setTicked return here at once through itemChanged and must not
    // spread any further.
    if (at >= 0 && !propagating_) {
        propagating_ = true;
        const PlannedOperation& operation = plan_.operations[static_cast<std::size_t>(at)];
        const bool on = row->checkState(0) == Qt::Checked;
        const bool removal = operation.action == PlannedAction::Remove;
        // Downwards in two cases: a folder to create is unticked (false == false), or a folder to
        // remove is ticked (true == true). In the opposite cases the rows inside keep their ticks.
        if (operation.entry.folder && on == removal)
            forEachWithin(operation.entry.fileName, removal, on);
        // Upwards in the other two: something to create or send is ticked, so its folders are
        // needed, or a removal is unticked, so the folders around it must stay. For a folder
        // exactly one of the two directions applies.
        if (on != removal)
            forEachAround(operation.entry.fileName, removal, on);
        propagating_ = false;
    }
    // A group ticked at once changes thousands of rows: the counts follow once, afterwards.
    if (!countsPending_) {
        countsPending_ = true;
        // Runs once control is back in the event loop, and not at all if the dialog is gone by
        // then. The result does not depend on it, as chosenPlan reads the ticks directly.
        QTimer::singleShot(0, this, [this] { showCounts(); });
    }
}

// Gives each operation's index field, not its position in the plan: if the first operation has
// index 12 and is unticked, the set holds 12.
std::unordered_set<std::int32_t> PlanDialog::leftOut() const
{
    std::unordered_set<std::int32_t> indexes;
    for (std::size_t at = 0; at < rows_.size(); ++at)
        if (rows_[at]->checkState(0) != Qt::Checked)
            indexes.insert(plan_.operations[at].index);
    return indexes;
}

// Worked out afresh from the ticks at each call, so it is still right after exec has returned, as
// long as the dialog exists.
UploadPlan PlanDialog::chosenPlan() const
{
    return WithoutEntries(plan_, leftOut());
}

bool PlanDialog::onlyForRemovals() const
{
    return ckOnlyForRemovals->isChecked();
}

void PlanDialog::showCounts()
{
    // From here on a new tick can queue the next count; were the flag left set, the totals would
    // stay as they are from now on.
    countsPending_ = false;
    const UploadPlan chosen = chosenPlan();
    const auto count = [](auto number) { return std::to_string(number); };
    groups_[Removals]->setText(0,
                               Text(language_, Message::PlanRemovalGroup, {count(chosen.removals.size())}));
    groups_[Folders]->setText(0, Text(language_, Message::PlanFolderGroup, {count(chosen.foldersCreated)}));
    groups_[Files]->setText(
        0, Text(language_, Message::PlanFileGroup, {count(chosen.filesSent), SizeText(chosen.bytesToSend)}));
    QString summary =
        Text(language_, Message::PlanRemovals, {count(chosen.removals.size())}) + " " +
        Text(language_, Message::PlanTransfers,
             {count(chosen.foldersCreated), count(chosen.filesSent), SizeText(chosen.bytesToSend)});
    // With 10 operations planned and 7 chosen the line reports 3. The difference is unsigned, so
    // the chosen plan must not be longer than the full one.
    if (const std::size_t left = plan_.operations.size() - chosen.operations.size(); left > 0)
        summary += " " + Text(language_, Message::PlanLeftOut, {count(left)});
    laSummary->setText(summary);
}

// Rows whose path holds the text, in any case; a group shows while it has one.
void PlanDialog::applyFilter(const QString& text)
{
    // Matches the text on screen, so folders are typed with "/". Hiding a row leaves its tick
    // alone: rows out of sight still count in chosenPlan and leftOut.
    const auto hide = [&text](QTreeWidgetItem* row) {
        row->setHidden(!text.isEmpty() && !row->text(0).contains(text, Qt::CaseInsensitive));
    };
    for (QTreeWidgetItem* row : rows_)
        hide(row);
    // The protected rows are not in rows_, which holds operations only, so they need a pass of
    // their own.
    for (int k = 0; k < groups_[Protected]->childCount(); ++k)
        hide(groups_[Protected]->child(k));
    for (QTreeWidgetItem* group : groups_) {
        if (group == groups_[Conflicts])
            continue; // each asks for a choice: always in sight
        bool shown = false;
        // Must run after the rows have been hidden or shown, as it looks for one child still in
        // sight. A group without children therefore stays hidden when the filter is cleared.
        for (int k = 0; k < group->childCount() && !shown; ++k)
            shown = !group->child(k)->isHidden();
        group->setHidden(!shown);
    }
}

// Returns the reduced plan together with the conflicts sorted by the user's choice. An empty
// optional means cancelled, which differs from a plan in which everything was unticked.
std::optional<PlanChoice> ConfirmUploadPlan(QWidget* owner, const UploadPlan& plan,
                                            const LanguageCatalogue& language, bool onlyForRemovals,
                                            const std::vector<ServerConflict>& conflicts)
{
    // Nothing to ask about: the plan goes back whole, with the three conflict lists empty and no
    // dialog shown.
    if (onlyForRemovals && !plan.removesAnything() && conflicts.empty())
        return PlanChoice{plan, onlyForRemovals, {}, {}, {}};
    PlanDialog dialog(owner, plan, language, onlyForRemovals, conflicts);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    PlanChoice choice{dialog.chosenPlan(), dialog.onlyForRemovals(), {}, {}, {}};
    const std::unordered_set<std::int32_t> leftOut = dialog.leftOut();
    // The dialog got its conflicts in this same order, so one position serves both the list and
    // the combo boxes.
    for (std::size_t at = 0; at < conflicts.size(); ++at) {
        if (leftOut.contains(conflicts[at].index))
            continue; // not touched by this run at all
        switch (dialog.conflictChoice(at)) {
        // Such a conflict enters none of the three lists, and its operation is not taken out of
        // choice.plan here.
        case PlanDialog::ConflictChoice::Leave:
            break;
        case PlanDialog::ConflictChoice::Overwrite:
            choice.overwrite.push_back(conflicts[at]);
            break;
        case PlanDialog::ConflictChoice::KeepServerCopy:
            choice.keep.push_back(conflicts[at]);
            break;
        case PlanDialog::ConflictChoice::FetchServerCopy:
            choice.fetch.push_back(conflicts[at]);
            break;
        }
    }
    return choice;
}

} // namespace qvn
