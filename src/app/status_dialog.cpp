/*
 * Lets the user pick one of four statuses by radio button. exchangeValue_ carries the status both
 * ways: showEvent takes it as the preset and resets it to kNoStatus, and okClicked writes the
 * choice into it, so it has to be set before the dialog is shown and read after it closes. Both
 * texts and layout depend on the language, so retranslate ends with placeNote.
 */
#include "app/status_dialog.h"

#include "app/center_over.h"
#include "app/twips.h"
#include "lang/language_catalogue.h"
#include "lang/message_numbers.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace qvn {

StatusDialog::StatusDialog(QWidget& mainWindow)
    : QDialog(&mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mainWindow_(mainWindow)
{
    setObjectName("fmStatus");
    setWindowTitle("Status");
    setWindowIcon(mainWindow.windowIcon());

    static constexpr const char* kCaptions[] = {
        "I   ignore (never upload)",
        "-   no modification (don't upload)",
        "M  modified (upload)",
        "X  remove (remove file from server)",
    };
    options_ = new QButtonGroup(this);
    // The button id, the index in statusOptions and the caption index are the same number. It is
    // one more than the status: 0 to 3 stand for -1 to 2.
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(kCaptions[i], this);
        option->setObjectName(QString("opStatus%1").arg(i));
        option->setGeometry(TwipsRect(120, 120 + 300 * i, 3735, 255));
        options_->addButton(option, i);
        statusOptions[static_cast<std::size_t>(i)] = option;
    }
    statusOptions[1]->setChecked(true);
    rulesNote =
        new QLabel("I behält einen Eintrag in der Liste, lädt ihn nie hoch und entfernt seine Datei bei "
                   "jedem Upload vom Server; eine Regel (Projekt > Regeln, .qvnignore) nimmt einen Pfad "
                   "aus der Site und lässt seine Kopie auf dem Server in Ruhe.",
                   this);
    rulesNote->setObjectName("laRulesNote");
    rulesNote->setWordWrap(true);

    okButton = new QPushButton("&Ok", this);
    okButton->setObjectName("btOK");
    okButton->setGeometry(TwipsRect(420, 1440, 1515, 375));
    okButton->setDefault(true);
    cancelButton = new QPushButton("&Abbrechen", this);
    cancelButton->setObjectName("btCancel");
    cancelButton->setGeometry(TwipsRect(2100, 1440, 1515, 375));

    placeNote();
    connect(okButton, &QPushButton::clicked, this, &StatusDialog::okClicked);
    // Escape rejects as well; either way the exchange value stays kNoStatus.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void StatusDialog::retranslate(const LanguageCatalogue& language)
{
    const auto text = [&language](Message number) {
        return QString::fromStdString(language.LanguageText(number));
    };
    setWindowTitle(text(Message::StatusTitle));
    for (int i = 0; i < 4; ++i)
        statusOptions[static_cast<std::size_t>(i)]->setText(text(StatusOption(i)));
    okButton->setText(text(Message::OkButton));
    cancelButton->setText(text(Message::CancelButton));
    rulesNote->setText(text(Message::IgnoreAndRules));
    placeNote();
}

// Fits the dialog to the wrapped height of the note, which changes with the language. The buttons
// move below it, so the heights given to them in the constructor do not last; their sizes do.
void StatusDialog::placeNote()
{
    const QRect area = TwipsRect(120, 1380, 3735, 0);
    const int noteHeight = rulesNote->heightForWidth(area.width());
    rulesNote->setGeometry(area.x(), area.y(), area.width(), noteHeight);
    const int below = area.y() + noteHeight + Pixels(120);
    okButton->move(Pixels(420), below);
    cancelButton->move(Pixels(2100), below);
    // The difference of 480 twips runs from the top of the buttons to the lower edge: 375 for the
    // button and 105 of margin.
    setFixedSize(Pixels(3960), below + Pixels(1920 - 1440));
}

void StatusDialog::showEvent(QShowEvent* event)
{
    CenterOver(mainWindow_, *this);
    const int preset = exchangeValue_;
    // Cleared as soon as it is read, or Cancel would hand the preset back as if it had been
    // chosen.
    exchangeValue_ = kNoStatus;
    // Without a preset the second option, "no modification", is checked. A preset of 1 gives
    // option 2, "modified". One outside the four options leaves the selection as it was.
    const int option = preset == kNoStatus ? 1 : preset + 1;
    if (option >= 0 && option < 4)
        statusOptions[static_cast<std::size_t>(option)]->setChecked(true);
    QDialog::showEvent(event);
}

void StatusDialog::okClicked()
{
    // Undoes the shift of showEvent: option 3, "remove", gives 2.
    exchangeValue_ = options_->checkedId() - 1;
    accept();
}

} // namespace qvn
