/*
 * Offers the languages of the catalogue and stores the chosen row number there. The constructor
 * fills the list once; activate then centres the dialog and marks the stored language, at
 * construction and again at each showing. Row numbers serve as language numbers, so the list must
 * keep the order in which the names were read.
 */
#include "app/language_dialog.h"

#include "app/twips.h"
#include "lang/language_catalogue.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <vector>

namespace qvn {

LanguageDialog::LanguageDialog(QWidget& mainWindow, LanguageCatalogue& language)
    : QDialog(&mainWindow,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      language_(language)
{
    setObjectName("fmLanguage");
    setFixedSize(Pixels(4935), Pixels(3030));
    setWindowIcon(mainWindow.windowIcon());

    languageList = new QListWidget(this);
    languageList->setObjectName("liSelect");
    languageList->setGeometry(TwipsRect(60, 60, 4815, 2460));
    QFont listFont = languageList->font();
    listFont.setPointSizeF(9.75);
    languageList->setFont(listFont);

    okButton = new QPushButton("&OK", this);
    okButton->setObjectName("btOK");
    okButton->setGeometry(TwipsRect(3240, 2580, 1635, 375));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &LanguageDialog::okClicked);
    connect(languageList, &QListWidget::itemDoubleClicked, this, &LanguageDialog::okClicked);

    // The list is read once per run.
    std::vector<std::string> names;
    if (language_.LanguageReadList("language", "lang", 64, names))
        for (const std::string& name : names)
            languageList->addItem(QString::fromStdString(name));
    activate();
}

void LanguageDialog::showEvent(QShowEvent* event)
{
    // Done at each showing, so a row picked and then cancelled last time does not stay marked.
    activate();
    QDialog::showEvent(event);
}

void LanguageDialog::activate()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() / 2 - frameGeometry().width() / 2,
             area.height() / 2 - frameGeometry().height() / 2);
    }
    const int selected = language_.LanguageGetSelected();
    // A stored number outside the list falls back to the first row; an empty list gets no current
    // row.
    if (selected >= 0 && selected < languageList->count())
        languageList->setCurrentRow(selected);
    else if (languageList->count() > 0)
        languageList->setCurrentRow(0);
}

void LanguageDialog::okClicked()
{
    const int row = languageList->currentRow();
    // A row can be current without being selected, for instance after Ctrl+click; OK then does
    // nothing and the dialog stays open.
    if (row < 0 || !languageList->currentItem()->isSelected())
        return;
    // exec() returns only after this handler has finished, so its caller already finds the new
    // choice stored.
    accept();
    language_.LanguageSetSelected(row);
}

} // namespace qvn
