#include "app/language_dialog.h"

#include "app/twips.h"
#include "lang/language_catalogue.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <vector>

namespace qvn {

fmLanguage::fmLanguage(QWidget& mainWindow, LanguageCatalogue& language)
    : QDialog(&mainWindow,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      language_(language)
{
    setObjectName("fmLanguage");
    setFixedSize(Pixels(4935), Pixels(3030));
    setWindowIcon(mainWindow.windowIcon());

    liSelect = new QListWidget(this);
    liSelect->setObjectName("liSelect");
    liSelect->setGeometry(TwipsRect(60, 60, 4815, 2460));
    QFont listFont = liSelect->font();
    listFont.setPointSizeF(9.75);
    liSelect->setFont(listFont);

    btOK = new QPushButton("&OK", this);
    btOK->setObjectName("btOK");
    btOK->setGeometry(TwipsRect(3240, 2580, 1635, 375));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &fmLanguage::btOK_Click);
    connect(liSelect, &QListWidget::itemDoubleClicked, this, &fmLanguage::btOK_Click);

    // The list is read once per run.
    std::vector<std::string> names;
    if (language_.LanguageReadList("language", "lang", 64, names))
        for (const std::string& name : names)
            liSelect->addItem(QString::fromStdString(name));
    activate();
}

void fmLanguage::showEvent(QShowEvent* event)
{
    activate();
    QDialog::showEvent(event);
}

void fmLanguage::activate()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() / 2 - frameGeometry().width() / 2,
             area.height() / 2 - frameGeometry().height() / 2);
    }
    const int selected = language_.LanguageGetSelected();
    if (selected >= 0 && selected < liSelect->count())
        liSelect->setCurrentRow(selected);
    else if (liSelect->count() > 0)
        liSelect->setCurrentRow(0);
}

void fmLanguage::btOK_Click()
{
    const int row = liSelect->currentRow();
    if (row < 0 || !liSelect->currentItem()->isSelected())
        return;
    accept();
    language_.LanguageSetSelected(row);
}

} // namespace qvn
