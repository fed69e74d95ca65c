/*
 * Builds the dialog that edits the exclude and protect patterns and previews their effect. Typing
 * restarts a timer, whose timeout makes look() hand the edited settings and a snapshot of the
 * known paths to the background preview; its result comes back through showRuled(), which refills
 * the two groups. The project's settings are read when the dialog opens and written only on OK, so
 * the preview works on a copy. The label about looking stays visible from the first keystroke
 * until a result arrives with no newer typing pending.
 */
#include "app/rules_dialog.h"

#include "app/background_preview.h"
#include "lang/counted_text.h"
#include "lang/message_numbers.h"
#include "local/ignore_rules.h"
#include "project/workspace.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvn {

namespace {

// A longer list costs the window more than it tells; the group's count says how many there are.
constexpr std::size_t kMostListed = 1000;
// How long the typing pauses before the folder is walked again.
constexpr int kTypingPauseMs = 300;

QString Text(const LanguageCatalogue& language, Message message,
             const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(CountedText(language.LanguageTextArgs(MessageNumber(message), arguments)));
}

QPlainTextEdit* PatternEdit(QWidget* owner, const char* name, const std::string& value)
{
    auto* edit = new QPlainTextEdit(owner);
    edit->setObjectName(name);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Each pattern keeps to one visual line, so a long one can't be taken for two.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    for (const std::string& line : PatternListLines(value))
        lines << QString::fromStdString(line);
    edit->setPlainText(lines.join('\n'));
    return edit;
}

std::string PatternValue(const QPlainTextEdit& edit)
{
    std::vector<std::string> lines;
    // An empty box still splits into one empty line, so PatternListValue gets at least that one,
    // and blank lines between patterns reach it too.
    for (const QString& line : edit.toPlainText().split('\n'))
        lines.push_back(line.toStdString());
    return PatternListValue(lines);
}

QLabel* WrappedLabel(QWidget* owner, const QString& text)
{
    auto* label = new QLabel(text, owner);
    label->setWordWrap(true);
    return label;
}

// "img/logo.gif", "img/" for the folder.
QString ShownPath(const RuledPath& path)
{
    QString shown = QString::fromStdString(path.name);
    shown.replace('\\', '/');
    return path.folder ? shown + '/' : shown;
}

void Fill(QTreeWidgetItem* group, const std::vector<RuledPath>& paths)
{
    // takeChildren() hands the old rows over to the caller, so they are deleted here; the new ones
    // belong to the group once addChildren() has them.
    qDeleteAll(group->takeChildren());
    QList<QTreeWidgetItem*> rows;
    for (std::size_t at = 0; at < paths.size() && at < kMostListed; ++at)
        rows << new QTreeWidgetItem({ShownPath(paths[at]), QString::fromStdString(paths[at].rule)});
    group->addChildren(rows);
}

} // namespace

RulesDialog::RulesDialog(QWidget* owner, Workspace& ws, const LanguageCatalogue& language)
    : QDialog(owner), ws_(ws), language_(language)
{
    setObjectName("fmRules");
    setWindowTitle(Text(language, Message::RulesTitle));
    if (owner)
        setWindowIcon(owner->windowIcon());
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(WrappedLabel(this, Text(language, Message::RulesExcludeLabel)));
    // Filled before textChanged is connected further down, so putting in the stored patterns
    // doesn't start the typing timer.
    excludeEdit = PatternEdit(this, "txExclude", ws.settings.excludePatterns);
    layout->addWidget(excludeEdit);
    deleteExcludedBox = new QCheckBox(Text(language, Message::RulesDeleteExcluded), this);
    deleteExcludedBox->setObjectName("ckDeleteExcluded");
    deleteExcludedBox->setChecked(ws.settings.deleteExcluded);
    layout->addWidget(deleteExcludedBox);
    layout->addWidget(WrappedLabel(this, Text(language, Message::RulesProtectLabel)));
    protectEdit = PatternEdit(this, "txProtect", ws.settings.protectPatterns);
    layout->addWidget(protectEdit);

    lookingLabel = WrappedLabel(this, Text(language, Message::RulesLooking));
    lookingLabel->setObjectName("laLooking");
    layout->addWidget(lookingLabel);
    ruledList = new QTreeWidget(this);
    ruledList->setObjectName("tvRuled");
    ruledList->setColumnCount(2);
    ruledList->setHeaderLabels(
        {Text(language, Message::PathColumn), Text(language, Message::RulesRuleColumn)});
    // The tree may then measure one row and use its height for the rest, which matters with up to
    // 1000 rows in a group.
    ruledList->setUniformRowHeights(true);
    ruledList->setSelectionMode(QAbstractItemView::NoSelection);
    ruledList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ruledList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ruledList->header()->setStretchLastSection(false);
    excludedGroup = new QTreeWidgetItem(ruledList);
    protectedGroup = new QTreeWidgetItem(ruledList);
    excludedGroup->setExpanded(true);
    protectedGroup->setExpanded(true);
    layout->addWidget(ruledList, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(language, Message::OkButton));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(language, Message::CancelButton));
    // Enter in a pattern box starts a new line; it must not close the dialog.
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The settings are written before accept() closes the dialog, so whoever waits for it
        // finds the new patterns in place. Cancel goes straight to reject() and writes nothing.
        ws_.settings.excludePatterns = PatternValue(*excludeEdit);
        ws_.settings.protectPatterns = PatternValue(*protectEdit);
        ws_.settings.deleteExcluded = deleteExcludedBox->isChecked();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    auto known = std::make_shared<std::vector<KnownPath>>();
    known->reserve(static_cast<std::size_t>(ws.table.count()));
    // lastIndex is the last entry in use, itself included: 2 gives three paths, and -1 gives none.
    for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i) {
        const FileEntry& entry = ws.table.entries[static_cast<std::size_t>(i)];
        known->push_back({entry.fileName, entry.folder});
    }
    // From here the list is reachable only as const. Every walk shares this one snapshot through
    // the pointer instead of copying the paths again.
    known_ = std::move(known);
    // Must exist before look() runs at the end of the constructor, since look() uses it at once.
    preview_ = new BackgroundPreview(this, [this](const RulesPreview& preview) { showRuled(preview); });
    // Each start() begins the pause anew: with keys at 0, 200 and 400 ms, the timer fires once, at
    // about 700 ms.
    typed_.setSingleShot(true);
    typed_.setInterval(kTypingPauseMs);
    connect(&typed_, &QTimer::timeout, this, &RulesDialog::look);
    for (QPlainTextEdit* edit : {excludeEdit, protectEdit})
        connect(edit, &QPlainTextEdit::textChanged, this, [this] {
            // Shown at the keystroke, not when the walk starts, because the list is already out of
            // date during the pause.
            lookingLabel->setVisible(true);
            typed_.start();
        });
    // The first walk starts without the pause, for the patterns the project already has.
    look();
    resize(640, 640);
}

RulesDialog::~RulesDialog() = default;

bool RulesDialog::looking() const
{
    // The timer covers the pause after typing, the preview the walk that follows; the list is up
    // to date only when both are idle.
    return typed_.isActive() || preview_->busy();
}

ProjectSettings RulesDialog::editedSettings() const
{
    // A copy, so trying out patterns leaves the project alone. The tick box isn't carried over:
    // deleteExcluded keeps its stored value here, and ticking the box starts no new walk.
    ProjectSettings settings = ws_.settings;
    settings.excludePatterns = PatternValue(*excludeEdit);
    settings.protectPatterns = PatternValue(*protectEdit);
    return settings;
}

void RulesDialog::look()
{
    lookingLabel->setVisible(true);
    preview_->start(editedSettings(), known_);
}

void RulesDialog::showRuled(const RulesPreview& preview)
{
    const auto count = [](const std::vector<RuledPath>& paths) { return std::to_string(paths.size()); };
    // The title counts the full list, while Fill() stops at kMostListed: 1500 excluded paths read
    // as 1500 above 1000 rows.
    excludedGroup->setText(0, Text(language_, Message::RulesExcludedGroup, {count(preview.excluded)}));
    protectedGroup->setText(0,
                            Text(language_, Message::RulesProtectedGroup, {count(preview.protectedPaths)}));
    Fill(excludedGroup, preview.excluded);
    Fill(protectedGroup, preview.protectedPaths);
    // A result that comes in while the timer runs belongs to older patterns. It is listed all the
    // same, but the label stays until the walk for the newer text reports.
    lookingLabel->setVisible(typed_.isActive());
}

} // namespace qvn
