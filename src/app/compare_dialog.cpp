/*
 * Turns a finished comparison into a summary and two lists, and the user's ticks back into file
 * names. The constructor fills everything once; both lists are cut from one run of report lines.
 * Row numbers in the second list double as indexes into the comparison's serverOnly, which
 * chosenForRemoval relies on. The comparison is held by reference, so it must outlive the dialog.
 * The buttons only end the dialog: applying the choice is left to the caller.
 */
#include "app/compare_dialog.h"

#include "lang/counted_text.h"
#include "lang/message_numbers.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvn {

namespace {

QString Text(const LanguageCatalogue& language, Message message,
             const std::vector<std::string>& arguments = {})
{
    return QString::fromStdString(CountedText(language.LanguageTextArgs(MessageNumber(message), arguments)));
}

// "by size" or "by size and CRC-32", as the comparison went.
std::string MethodText(const LanguageCatalogue& language, bool bySize)
{
    // One catalogue text holds both wordings, parted by '@': "a@b" gives "a" by size and "b"
    // otherwise. Without an '@' both cases get the whole text.
    const std::string& choices = language.LanguageText(MessageNumber(Message::CompareMethods));
    const auto at = choices.find('@');
    return bySize ? choices.substr(0, at) : (at == std::string::npos ? choices : choices.substr(at + 1));
}

QListWidget* FixedPitchList(QWidget* owner, const char* name)
{
    auto* list = new QListWidget(owner);
    list->setObjectName(name);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

} // namespace

CompareDialog::CompareDialog(QWidget* owner, const FileTable& table, const ServerComparison& comparison,
                             const LanguageCatalogue& language)
    : QDialog(owner), comparison_(comparison)
{
    setObjectName("CompareDialog");
    setWindowTitle(Text(language, Message::CompareTitle));
    if (owner)
        setWindowIcon(owner->windowIcon());
    auto* layout = new QVBoxLayout(this);

    // The summary splits the findings in two: 5 findings of which 2 differ are shown as 2 and 3.
    const std::int32_t differing = comparison.differing();
    laSummary =
        new QLabel(Text(language, Message::CompareSummary,
                        {std::to_string(comparison.compared), MethodText(language, comparison.bySize),
                         std::to_string(differing),
                         std::to_string(static_cast<std::int32_t>(comparison.findings.size()) - differing),
                         std::to_string(comparison.serverOnly.size())}),
                   this);
    laSummary->setObjectName("laSummary");
    laSummary->setWordWrap(true);
    layout->addWidget(laSummary);

    // The report's lines: entries first, then the server's own paths, each in the list of its kind.
    const std::vector<std::string> lines = ComparisonLines(table, comparison);
    liFindings = FixedPitchList(this, "liFindings");
    for (std::size_t i = 0; i < comparison.findings.size(); ++i)
        liFindings->addItem(QString::fromStdString(lines[i]));
    layout->addWidget(liFindings);

    laServerOnly = new QLabel(Text(language, Message::CompareServerOnlyNote), this);
    laServerOnly->setObjectName("laServerOnly");
    laServerOnly->setWordWrap(true);
    liServerOnly = FixedPitchList(this, "liServerOnly");
    for (std::size_t i = 0; i < comparison.serverOnly.size(); ++i) {
        // The server's own paths follow the findings, so with 3 findings the first of them is
        // lines[3].
        auto* item = new QListWidgetItem(QString::fromStdString(lines[comparison.findings.size() + i]));
        if (comparison.serverOnly[i].canBeEntry) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        } else {
            // Greyed out and given no check state, so it shows no box and chosenForRemoval reads
            // it as unchecked.
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        }
        // Every path gets a row, also one that can't be ticked, and the list must stay unsorted: a
        // skipped or moved row would make a tick name another path.
        liServerOnly->addItem(item);
    }
    const bool serverHasOwn = !comparison.serverOnly.empty();
    laServerOnly->setVisible(serverHasOwn);
    liServerOnly->setVisible(serverHasOwn);
    layout->addWidget(laServerOnly);
    layout->addWidget(liServerOnly);

    auto* buttons = new QDialogButtonBox(this);
    btApply = buttons->addButton(Text(language, Message::CompareApplyButton), QDialogButtonBox::AcceptRole);
    btApply->setObjectName("btApply");
    btCancel = buttons->addButton(Text(language, Message::CancelButton), QDialogButtonBox::RejectRole);
    btCancel->setObjectName("btCancel");
    // Push buttons in a dialog are auto-default, so Enter would press this one while it has the
    // focus. Switched off, Enter goes to Cancel.
    btApply->setAutoDefault(false);
    btCancel->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 440);
}

std::vector<std::string> CompareDialog::chosenForRemoval() const
{
    std::vector<std::string> chosen;
    // Row and index are the same number here: a tick in row 2 picks serverOnly[2]. No ticks give
    // an empty result.
    for (int row = 0; row < liServerOnly->count(); ++row)
        if (liServerOnly->item(row)->checkState() == Qt::Checked)
            chosen.push_back(comparison_.serverOnly[static_cast<std::size_t>(row)].fileName);
    return chosen;
}

} // namespace qvn
