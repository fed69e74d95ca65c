/*
 * Puts the program's notices and questions into modal Qt message boxes and turns the pressed
 * button into a bool or an enum. Each box gets its body through BoxText and is set to plain text
 * before exec, which blocks until the user answers. WarningBox stops short of exec and hands the
 * box over, and AskWarningBox runs it. In the boxes that ask, Escape is tied to No or Cancel.
 */
#include "app/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace qvn {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Stop:
        return QMessageBox::Critical;
    }
    // Reached only by a value that none of the cases names; the box then shows no icon.
    return QMessageBox::NoIcon;
}

} // namespace

QString BoxText(const std::string& text)
{
    QString shown = QString::fromStdString(text);
    // The pair goes first: were lone carriage returns replaced before it, "a\r\nb" would become
    // "a\n\nb", with an empty line between.
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    return shown;
}

void ShowMessageBox(QWidget* owner, const std::string& title, const std::string& text, MessageIcon icon)
{
    QMessageBox box(BoxIcon(icon), QString::fromStdString(title), BoxText(text), QMessageBox::Ok, owner);
    // By default Qt guesses the format and would render text that looks like HTML instead of
    // showing its tags.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool AskYesNoBox(QWidget* owner, const std::string& title, const std::string& text, bool yesByDefault)
{
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title), BoxText(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::unique_ptr<QMessageBox> WarningBox(QWidget* owner, const std::string& title, const std::string& text)
{
    // The first paragraph is the warning itself, the rest what backs it.
    const auto paragraph = text.find("\r\r");
    // The split comes before BoxText, which would turn the "\r\r" into line feeds. For
    // "Risk\r\rWhy" the mark is at 4: "Risk" becomes the main text and "Why", from 6 on, the
    // informative text. Without a mark, npos makes substr take the whole text.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString::fromStdString(title),
                                             BoxText(text.substr(0, paragraph)),
                                             QMessageBox::Yes | QMessageBox::No, owner);
    box->setObjectName("TrustWarning");
    box->setTextFormat(Qt::PlainText);
    if (paragraph != std::string::npos)
        box->setInformativeText(BoxText(text.substr(paragraph + 2)));
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

bool AskWarningBox(QWidget* owner, const std::string& title, const std::string& text)
{
    // The temporary unique_ptr lives until the end of the full expression, so the box outlasts
    // exec and is destroyed afterwards.
    return WarningBox(owner, title, text)->exec() == QMessageBox::Yes;
}

DiskChoice AskReloadOverwriteCancelBox(QWidget* owner, const std::string& title, const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), BoxText(text), QMessageBox::NoButton,
                    owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* reload = box.addButton("&Reload", QMessageBox::AcceptRole);
    QPushButton* overwrite = box.addButton("&Overwrite", QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(reload);
    box.setEscapeButton(cancel);
    box.exec();
    // The answer is read from clickedButton, as exec gives no standard button value for buttons
    // added by text. Whatever is neither of the two, Escape included, counts as Cancel.
    if (box.clickedButton() == reload)
        return DiskChoice::Reload;
    return box.clickedButton() == overwrite ? DiskChoice::Overwrite : DiskChoice::Cancel;
}

SaveAnswer AskSaveBox(QWidget* owner, const std::string& title, const std::string& text)
{
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title), BoxText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return SaveAnswer::Save;
    case QMessageBox::No:
        return SaveAnswer::Discard;
    default:
        return SaveAnswer::Cancel;
    }
}

} // namespace qvn
