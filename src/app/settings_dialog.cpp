#include "app/settings_dialog.h"

#include "app/message_boxes.h"
#include "app/shell_dialogs.h"
#include "app/twips.h"
#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "project/workspace.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qvn {

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

template <typename Control>
Control* Place(QWidget* form, const char* name, const QRect& place, Control* control)
{
    control->setObjectName(name);
    control->setParent(form);
    control->setGeometry(place);
    return control;
}

} // namespace

fmConfig::fmConfig(QWidget& mainWindow, Workspace& ws)
    : QDialog(&mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ws_(ws)
{
    setObjectName("fmConfig");
    setWindowTitle("Einstellungen");
    setFixedSize(Pixels(5775), Pixels(2760));
    setWindowIcon(mainWindow.windowIcon());

    Label2 = Place(this, "Label2", TwipsRect(60, 60, 1815, 315), new QLabel("Server"));
    txServer = Place(this, "txServer", TwipsRect(1920, 60, 3735, 315), new QLineEdit);
    Label3 = Place(this, "Label3", TwipsRect(60, 420, 1815, 315), new QLabel("Username"));
    txUser = Place(this, "txUser", TwipsRect(1920, 420, 3735, 315), new QLineEdit);
    Label4 = Place(this, "Label4", TwipsRect(60, 780, 1815, 315), new QLabel("Passwort"));
    txPassword = Place(this, "txPassword", TwipsRect(1920, 780, 3735, 315), new QLineEdit);
    txPassword->setEchoMode(QLineEdit::Password);
    Label1 = Place(this, "Label1", TwipsRect(60, 1200, 1815, 315), new QLabel("Lokaler Ordner"));
    txLocalFolder = Place(this, "txLocalFolder", TwipsRect(1920, 1200, 3435, 315), new QLineEdit);
    btBrowse = Place(this, "btBrowse", TwipsRect(5400, 1200, 315, 315), new QPushButton("..."));
    Label5 = Place(this, "Label5", TwipsRect(60, 1560, 1815, 315), new QLabel("Ordner am Server"));
    txRemoteFolder = Place(this, "txRemoteFolder", TwipsRect(1920, 1560, 3735, 315), new QLineEdit);
    ckToLowerCase = Place(this, "ckToLowerCase", TwipsRect(60, 1980, 5655, 195),
                          new QCheckBox("Alle Dateinamen in Kleinbuchstaben umwandeln"));
    Label6 = Place(this, "Label6", TwipsRect(0, 2340, 3195, 315), new QLabel);
    btOK = Place(this, "btOK", TwipsRect(3960, 2280, 1695, 375), new QPushButton("&OK"));
    // Enter in a text box must not leave the dialog.
    btOK->setAutoDefault(false);
    btBrowse->setAutoDefault(false);

    connect(btBrowse, &QPushButton::clicked, this, &fmConfig::btBrowse_Click);
    connect(btOK, &QPushButton::clicked, this, &fmConfig::btOK_Click);
}

void fmConfig::showEvent(QShowEvent* event)
{
    const ProjectSettings& settings = ws_.settings;
    txServer->setText(Text(settings.server));
    txUser->setText(Text(settings.user));
    txPassword->setText(Text(settings.password));
    txLocalFolder->setText(Text(settings.localFolder));
    txRemoteFolder->setText(Text(settings.remoteFolder));
    ckToLowerCase->setChecked(settings.toLowerCase);
    Label6->setText(
        Text(ws_.language.LanguageTextWith(Message::EntryCount, std::to_string(ws_.table.count()))));
    QDialog::showEvent(event);
}

void fmConfig::btBrowse_Click()
{
    const std::string current = txLocalFolder->text().toStdString();
    std::string title = ws_.language.LanguageText(Message::LocalFolderLabel);
    if (!current.empty())
        title += ": " + current;
    const std::string chosen = BrowseForFolder(this, title, current);
    if (!chosen.empty())
        txLocalFolder->setText(Text(chosen));
}

void fmConfig::btOK_Click()
{
    const std::string localFolder = txLocalFolder->text().toStdString();
    if (!FolderExists(localFolder)) {
        // The one box of the program without a title of its own.
        ShowMessageBox(this, "qvn", ws_.language.LanguageText(Message::LocalFolderMissing),
                       MessageIcon::Exclamation);
        return;
    }
    ProjectSettings& settings = ws_.settings;
    settings.server = txServer->text().toStdString();
    settings.user = txUser->text().toStdString();
    settings.password = txPassword->text().toStdString();
    settings.localFolder = RemovePathSeparator(localFolder);
    settings.remoteFolder = txRemoteFolder->text().toStdString();
    if (!settings.remoteFolder.empty() && settings.remoteFolder.back() != '/')
        settings.remoteFolder += '/';
    settings.toLowerCase = ckToLowerCase->isChecked();
    accept();
}

} // namespace qvn
