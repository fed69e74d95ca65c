#include "app/settings_dialog.h"

#include "app/message_boxes.h"
#include "app/shell_dialogs.h"
#include "app/twips.h"
#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "project/password_protection.h"
#include "project/workspace.h"
#include "publish/connection_check.h"
#include "publish/parallel_upload.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <utility>
#include <vector>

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

SettingsDialog::SettingsDialog(QWidget& mainWindow, Workspace& ws)
    : QDialog(&mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ws_(ws)
{
    setObjectName("fmConfig");
    setWindowTitle("Einstellungen");
    setFixedSize(Pixels(5775), Pixels(4920));
    setWindowIcon(mainWindow.windowIcon());

    serverLabel = Place(this, "Label2", TwipsRect(60, 60, 1815, 315), new QLabel("Server"));
    serverEdit = Place(this, "txServer", TwipsRect(1920, 60, 3735, 315), new QLineEdit);
    userLabel = Place(this, "Label3", TwipsRect(60, 420, 1815, 315), new QLabel("Username"));
    userEdit = Place(this, "txUser", TwipsRect(1920, 420, 3735, 315), new QLineEdit);
    passwordLabel = Place(this, "Label4", TwipsRect(60, 780, 1815, 315), new QLabel("Passwort"));
    passwordEdit = Place(this, "txPassword", TwipsRect(1920, 780, 3735, 315), new QLineEdit);
    passwordEdit->setEchoMode(QLineEdit::Password);
    localFolderLabel = Place(this, "Label1", TwipsRect(60, 1200, 1815, 315), new QLabel("Lokaler Ordner"));
    localFolderEdit = Place(this, "txLocalFolder", TwipsRect(1920, 1200, 3435, 315), new QLineEdit);
    browseButton = Place(this, "btBrowse", TwipsRect(5400, 1200, 315, 315), new QPushButton("..."));
    remoteFolderLabel = Place(this, "Label5", TwipsRect(60, 1560, 1815, 315), new QLabel("Ordner am Server"));
    remoteFolderEdit = Place(this, "txRemoteFolder", TwipsRect(1920, 1560, 3735, 315), new QLineEdit);
    toLowerCaseBox = Place(this, "ckToLowerCase", TwipsRect(60, 1980, 5655, 195),
                           new QCheckBox("Alle Dateinamen in Kleinbuchstaben umwandeln"));
    transportLabel = Place(this, "laTransport", TwipsRect(60, 2280, 1815, 315), new QLabel("Transport"));
    transportBox = Place(this, "cbTransport", TwipsRect(1920, 2280, 3735, 315), new QComboBox);
    // In the order of Transport; plain FTP says what it costs.
    transportBox->addItems({"FTP (password sent in clear)", "FTP over TLS (explicit)",
                            "FTP over TLS (implicit, port 990)", "SFTP (SSH)"});
    sshKeyLabel = Place(this, "laSshKey", TwipsRect(60, 2640, 1815, 315), new QLabel("SSH key file"));
    sshKeyEdit = Place(this, "txSshKey", TwipsRect(1920, 2640, 3735, 315), new QLineEdit);
    sshKeyEdit->setPlaceholderText("none: SSH agent or password");
    temporaryNamesBox = Place(this, "ckTemporaryNames", TwipsRect(60, 3060, 5655, 195),
                              new QCheckBox("Temporary names while sending"));
    verifyLabel = Place(this, "laVerify", TwipsRect(60, 3360, 1815, 315), new QLabel("Check after sending"));
    verifyBox = Place(this, "cbVerify", TwipsRect(1920, 3360, 3735, 315), new QComboBox);
    verifyBox->addItems({"Off", "Size", "Checksum"}); // in the order of Verification
    maxRemovalsLabel =
        Place(this, "laMaxRemovals", TwipsRect(60, 3720, 1815, 315), new QLabel("Removal cap"));
    maxRemovalsBox = Place(this, "spMaxRemovals", TwipsRect(1920, 3720, 1500, 315), new QSpinBox);
    maxRemovalsBox->setRange(0, 1000000);
    maxRemovalsBox->setSpecialValueText("-"); // 0: no cap
    testButton = Place(this, "btTestConnection", TwipsRect(3480, 3705, 2175, 345),
                       new QPushButton("Verbindung &testen"));
    testButton->setAutoDefault(false);
    connectionsLabel =
        Place(this, "laConnections", TwipsRect(60, 4080, 1815, 315), new QLabel("Connections"));
    connectionsBox = Place(this, "spConnections", TwipsRect(1920, 4080, 855, 315), new QSpinBox);
    connectionsBox->setRange(1, kMostConnections);
    entryCountLabel = Place(this, "Label6", TwipsRect(0, 4500, 2100, 315), new QLabel);
    okButton = Place(this, "btOK", TwipsRect(2220, 4440, 1695, 375), new QPushButton("&OK"));
    cancelButton = Place(this, "btCancel", TwipsRect(3960, 4440, 1695, 375), new QPushButton("&Cancel"));
    cancelButton->setAutoDefault(false);
    connect(transportBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { sshKeyEdit->setEnabled(static_cast<Transport>(index) == Transport::Sftp); });
    // Enter in a text box must not leave the dialog.
    okButton->setAutoDefault(false);
    browseButton->setAutoDefault(false);

    connect(browseButton, &QPushButton::clicked, this, &SettingsDialog::browseForLocalFolder);
    connect(okButton, &QPushButton::clicked, this, &SettingsDialog::okClicked);
    connect(testButton, &QPushButton::clicked, this, &SettingsDialog::testConnection);
    // Cancel, Escape and the close box leave the settings as they were.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    const ProjectSettings& settings = ws_.settings;
    serverEdit->setText(Text(settings.server));
    userEdit->setText(Text(settings.user));
    passwordEdit->setText(Text(settings.password));
    localFolderEdit->setText(Text(settings.localFolder));
    remoteFolderEdit->setText(Text(settings.remoteFolder));
    toLowerCaseBox->setChecked(settings.toLowerCase);
    transportBox->setCurrentIndex(static_cast<int>(settings.transport));
    sshKeyEdit->setText(Text(settings.sshKey));
    sshKeyEdit->setEnabled(settings.transport == Transport::Sftp);
    temporaryNamesBox->setChecked(settings.temporaryNames);
    verifyBox->setCurrentIndex(static_cast<int>(settings.verify));
    maxRemovalsBox->setValue(settings.maxRemovals);
    trustedPin_.clear();
    connectionsBox->setValue(settings.connections);
    entryCountLabel->setText(
        Text(ws_.language.LanguageTextWith(Message::EntryCount, std::to_string(ws_.table.count()))));
    QDialog::showEvent(event);
    // Each visit begins at the first field, whichever was used last.
    serverEdit->setFocus(Qt::OtherFocusReason);
}

void SettingsDialog::browseForLocalFolder()
{
    const std::string current = localFolderEdit->text().toStdString();
    std::string title = ws_.language.LanguageText(Message::LocalFolderLabel);
    if (!current.empty())
        title += ": " + current;
    const std::string chosen = BrowseForFolder(this, title, current);
    if (!chosen.empty())
        localFolderEdit->setText(Text(chosen));
}

void SettingsDialog::okClicked()
{
    const std::string localFolder = localFolderEdit->text().toStdString();
    if (!FolderExists(localFolder)) {
        // The one box of the program without a title of its own.
        ShowMessageBox(this, "qvn", ws_.language.LanguageText(Message::LocalFolderMissing),
                       MessageIcon::Exclamation);
        return;
    }
    ws_.settings = enteredSettings();
    if (!ws_.settings.password.empty())
        GuardPasswordInMemory();
    accept();
}

ProjectSettings SettingsDialog::enteredSettings() const
{
    ProjectSettings settings = ws_.settings;
    settings.server = serverEdit->text().toStdString();
    settings.user = userEdit->text().toStdString();
    settings.password = passwordEdit->text().toStdString();
    settings.localFolder = RemovePathSeparator(localFolderEdit->text().toStdString());
    settings.remoteFolder = remoteFolderEdit->text().toStdString();
    if (!settings.remoteFolder.empty() && settings.remoteFolder.back() != '/')
        settings.remoteFolder += '/';
    settings.toLowerCase = toLowerCaseBox->isChecked();
    const auto transport = static_cast<Transport>(transportBox->currentIndex());
    // A pin belongs to the certificate of the transport it was trusted on.
    if (transport != settings.transport)
        settings.tlsPin.clear();
    settings.transport = transport;
    if (!trustedPin_.empty())
        settings.tlsPin = trustedPin_;
    settings.sshKey = sshKeyEdit->text().toStdString();
    settings.temporaryNames = temporaryNamesBox->isChecked();
    settings.verify = static_cast<ProjectSettings::Verification>(verifyBox->currentIndex());
    settings.maxRemovals = maxRemovalsBox->value();
    settings.connections = connectionsBox->value();
    return settings;
}

void SettingsDialog::reject()
{
    if (testing_)
        ws_.cancelRequested = true; // the check's wait on the server ends with that
    else
        QDialog::reject();
}

void SettingsDialog::testConnection()
{
    // The check works on the project's settings; those stay as they were until OK.
    ProjectSettings kept = std::exchange(ws_.settings, enteredSettings());
    if (!ws_.settings.password.empty())
        GuardPasswordInMemory();
    // The window keeps painting while the check waits on the server. Only Cancel takes input
    // meanwhile (see reject), so the check is neither begun twice nor left under a closed dialog.
    std::vector<std::pair<QWidget*, bool>> wasEnabled;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != cancelButton) {
            wasEnabled.emplace_back(child, child->isEnabled());
            child->setEnabled(false);
        }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ws_.cancelRequested = false;
    testing_ = true;
    const ConnectionCheck check = CheckConnection(ws_);
    testing_ = false;
    ws_.cancelRequested = false;
    QApplication::restoreOverrideCursor();
    for (const auto& [child, enabled] : wasEnabled)
        child->setEnabled(enabled);
    const std::string text = ConnectionCheckText(ws_.language, ws_.settings, check);
    if (ws_.settings.tlsPin != kept.tlsPin)
        trustedPin_ = ws_.settings.tlsPin;
    ws_.settings = std::move(kept);
    const bool found = check.login && check.folderKind && *check.folderKind == RemoteKind::Folder;
    ShowMessageBox(this, "Quorvane", text, found ? MessageIcon::Information : MessageIcon::Exclamation);
}

} // namespace qvn
