/*
 * Shows the project's settings in a form and stores them when OK accepts them. showEvent fills the
 * fields from the workspace, and enteredSettings reads them back over a copy of its settings.
 * okClicked stores that copy; testConnection only hands it to the connection check. Both run
 * takeServerUrl first, since it spreads a typed URL over several fields that are read afterwards.
 * A certificate pin gained in a test waits in trustedPin_ until OK stores it or the next show
 * drops it.
 */
#include "app/settings_dialog.h"

#include "app/message_boxes.h"
#include "app/shell_dialogs.h"
#include "app/twips.h"
#include "app/typed_server.h"
#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "project/password_protection.h"
#include "project/workspace.h"
#include "publish/connection_check.h"
#include "publish/upload_engine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <utility>
#include <vector>

namespace qvn {

namespace {

// Reads the bytes as UTF-8, the encoding toStdString writes when the fields are read back.
QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// Hands the control back with its own type, so that it is created, named and assigned in one
// expression. The controls start without a parent; the grid makes them children of the dialog,
// which then owns them.
template <typename Control> Control* Named(const char* name, Control* control)
{
    control->setObjectName(name);
    return control;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget& mainWindow, Workspace& ws)
    : QDialog(&mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ws_(ws)
{
    setObjectName("fmConfig");
    setWindowTitle("Einstellungen");
    setWindowIcon(mainWindow.windowIcon());

    // These captions stand until retranslate is called, which keeps the controls and replaces
    // their texts.
    serverLabel = Named("Label2", new QLabel("Server"));
    serverEdit = Named("txServer", new QLineEdit);
    userLabel = Named("Label3", new QLabel("Username"));
    userEdit = Named("txUser", new QLineEdit);
    passwordLabel = Named("Label4", new QLabel("Passwort"));
    passwordEdit = Named("txPassword", new QLineEdit);
    passwordEdit->setEchoMode(QLineEdit::Password);
    localFolderLabel = Named("Label1", new QLabel("Lokaler Ordner"));
    localFolderEdit = Named("txLocalFolder", new QLineEdit);
    browseButton = Named("btBrowse", new QPushButton("..."));
    remoteFolderLabel = Named("Label5", new QLabel("Ordner am Server"));
    remoteFolderEdit = Named("txRemoteFolder", new QLineEdit);
    toLowerCaseBox = Named("ckToLowerCase", new QCheckBox("Alle Dateinamen in Kleinbuchstaben umwandeln"));
    transportLabel = Named("laTransport", new QLabel("Übertragung"));
    transportBox = Named("cbTransport", new QComboBox);
    transportBox->setSizeAdjustPolicy(QComboBox::AdjustToContents); // each language's choices whole
    // In the order of Transport; plain FTP says what it costs.
    transportBox->addItems({"FTP (Passwort unverschlüsselt)", "FTP über TLS (explizit)",
                            "FTP über TLS (implizit, Port 990)", "SFTP (SSH)"});
    sshKeyLabel = Named("laSshKey", new QLabel("SSH-Schlüsseldatei"));
    sshKeyEdit = Named("txSshKey", new QLineEdit);
    sshKeyEdit->setPlaceholderText("keine: SSH-Agent oder Passwort");
    temporaryNamesBox =
        Named("ckTemporaryNames", new QCheckBox("Unter vorläufigem Namen senden, dann umbenennen"));
    verifyLabel = Named("laVerify", new QLabel("Nach dem Senden prüfen"));
    verifyBox = Named("cbVerify", new QComboBox);
    verifyBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    verifyBox->addItems({"Aus", "Größe", "Größe und Prüfsumme"}); // in the order of Verification
    maxRemovalsLabel = Named("laMaxRemovals", new QLabel("Höchstens entfernen"));
    maxRemovalsBox = Named("spMaxRemovals", new QSpinBox);
    // Qt shows the special text at the lowest value of the range, so "-" means 0 only while the
    // range starts at 0. The same holds for the retries and the rate limit below.
    maxRemovalsBox->setRange(0, 1000000);
    maxRemovalsBox->setSpecialValueText("-"); // 0: no cap
    testButton = Named("btTestConnection", new QPushButton("Verbindung &testen"));
    testButton->setAutoDefault(false);
    connectionsLabel = Named("laConnections", new QLabel("Verbindungen"));
    connectionsBox = Named("spConnections", new QSpinBox);
    // A stored count outside this range is clamped when showEvent sets it, and OK then stores the
    // clamped value.
    connectionsBox->setRange(1, kMostConnections);
    logUtf8Box = Named("ckLogUtf8", new QCheckBox("Log in UTF-8 schreiben"));
    retriesLabel = Named("laRetries", new QLabel("Neu verbinden, höchstens"));
    retriesBox = Named("spRetries", new QSpinBox);
    retriesBox->setRange(0, 10);
    retriesBox->setSpecialValueText("-"); // 0: a broken connection ends the run
    orderLabel = Named("laOrder", new QLabel("Reihenfolge des Uploads"));
    orderBox = Named("cbOrder", new QComboBox);
    orderBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The index is cast to UploadOrder and back, so these items may only be reordered together
    // with the enum.
    orderBox->addItems({"Erst entfernen", "Erst Neues und Geändertes, zuletzt entfernen"});
    fileModeLabel = Named("laFileMode", new QLabel("Rechte der Dateien"));
    fileModeEdit = Named("txFileMode", new QLineEdit);
    folderModeLabel = Named("laFolderMode", new QLabel("Rechte der Ordner"));
    folderModeEdit = Named("txFolderMode", new QLineEdit);
    keepTimesBox = Named("ckKeepTimes", new QCheckBox("Lokale Änderungszeit am Server setzen"));
    rateLimitLabel = Named("laRateLimit", new QLabel("Höchstens senden (KB/s)"));
    rateLimitBox = Named("spRateLimit", new QSpinBox);
    rateLimitBox->setRange(0, 10000000);
    rateLimitBox->setSpecialValueText("-"); // 0: no cap
    entryCountLabel = Named("Label6", new QLabel);
    okButton = Named("btOK", new QPushButton("&OK"));
    cancelButton = Named("btCancel", new QPushButton("&Abbrechen"));
    cancelButton->setAutoDefault(false);
    // Enter in a text box must not leave the dialog.
    okButton->setAutoDefault(false);
    // All four buttons need this: a push button in a QDialog is auto-default from the start, and
    // Enter in a field would press one that still is.
    browseButton->setAutoDefault(false);

    // A grid sized by its texts, so that no language's label is cut; the fields take the rest.
    auto* grid = new QGridLayout(this);
    // Ties the dialog to the layout's size hint, so it follows by itself when retranslate changes
    // the length of a caption; the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    int row = 0;
    // Places one labelled row and moves on to the next, so the order of the calls is the order on
    // screen. The field spans columns 1 and 2 unless a widget beside it needs column 2. The buddy
    // lets a shortcut letter in the label move the focus to the field.
    const auto addRow = [&](QLabel* label, QWidget* field, QWidget* beside = nullptr) {
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, 1, beside ? 1 : 2);
        if (beside)
            grid->addWidget(beside, row, 2);
        ++row;
    };
    const auto addWide = [&](QWidget* widget) { grid->addWidget(widget, row++, 0, 1, 3); };
    addRow(serverLabel, serverEdit);
    addRow(userLabel, userEdit);
    addRow(passwordLabel, passwordEdit);
    addRow(localFolderLabel, localFolderEdit, browseButton);
    addRow(remoteFolderLabel, remoteFolderEdit);
    addWide(toLowerCaseBox);
    addRow(transportLabel, transportBox);
    addRow(sshKeyLabel, sshKeyEdit);
    addWide(temporaryNamesBox);
    addRow(verifyLabel, verifyBox);
    addRow(maxRemovalsLabel, maxRemovalsBox);
    addRow(connectionsLabel, connectionsBox);
    addWide(logUtf8Box);
    addRow(retriesLabel, retriesBox);
    addRow(orderLabel, orderBox);
    addRow(fileModeLabel, fileModeEdit);
    addRow(folderModeLabel, folderModeEdit);
    addWide(keepTimesBox);
    addRow(rateLimitLabel, rateLimitBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(testButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    grid->addWidget(entryCountLabel, row++, 0, 1, 3);
    grid->addLayout(buttons, row, 0, 1, 3);
    grid->setColumnMinimumWidth(1, Pixels(3000));
    // Taking the height of the hint as the width makes the button about square.
    browseButton->setFixedWidth(browseButton->sizeHint().height());

    // The signal also comes when code changes the index, so a transport taken from a typed URL
    // switches the key field too. It does not come when the index stays the same, which is why
    // showEvent sets the field's state itself.
    connect(transportBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { sshKeyEdit->setEnabled(static_cast<Transport>(index) == Transport::Sftp); });
    // Leaving the field takes a URL apart at once; what is no name waits for OK or the test to say so.
    connect(serverEdit, &QLineEdit::editingFinished, this, [this] { takeServerUrl(false); });
    connect(browseButton, &QPushButton::clicked, this, &SettingsDialog::browseForLocalFolder);
    connect(okButton, &QPushButton::clicked, this, &SettingsDialog::okClicked);
    connect(testButton, &QPushButton::clicked, this, &SettingsDialog::testConnection);
    // Cancel, Escape and the close box leave the settings as they were.
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::retranslate(const LanguageCatalogue& language)
{
    const auto text = [&language](Message number) { return Text(language.LanguageText(number)); };
    // The choices of a box are one catalogue text, parted by '@'. Items are renamed in place, so
    // their number and the selected index stay. For the two items of orderBox, "A@B@C" sets A and
    // B and drops C; "A" alone leaves the second item as it was.
    const auto setChoices = [](QComboBox* box, const QString& choices) {
        const QStringList items = choices.split('@');
        for (int i = 0; i < box->count() && i < items.size(); ++i)
            box->setItemText(i, items[i]);
    };
    setWindowTitle(text(Message::SettingsTitle));
    serverLabel->setText(text(Message::ServerLabel));
    userLabel->setText(text(Message::UserLabel));
    passwordLabel->setText(text(Message::PasswordLabel));
    localFolderLabel->setText(text(Message::LocalFolderLabel));
    remoteFolderLabel->setText(text(Message::RemoteFolderLabel));
    okButton->setText(text(Message::OkButton));
    cancelButton->setText(text(Message::CancelButton));
    testButton->setText(text(Message::ConnectionCheckButton));
    temporaryNamesBox->setText(text(Message::TemporaryNamesOption));
    verifyLabel->setText(text(Message::VerifyLabel));
    setChoices(verifyBox, text(Message::VerifyChoices));
    maxRemovalsLabel->setText(text(Message::MaxRemovalsLabel));
    connectionsLabel->setText(text(Message::ConnectionsLabel));
    toLowerCaseBox->setText(text(Message::ToLowerCaseOption));
    transportLabel->setText(text(Message::TransportLabel));
    setChoices(transportBox, text(Message::TransportChoices));
    sshKeyLabel->setText(text(Message::SshKeyLabel));
    sshKeyEdit->setPlaceholderText(text(Message::SshKeyPlaceholder));
    logUtf8Box->setText(text(Message::LogUtf8Option));
    retriesLabel->setText(text(Message::RetriesLabel));
    orderLabel->setText(text(Message::OrderLabel));
    setChoices(orderBox, text(Message::OrderChoices));
    fileModeLabel->setText(text(Message::FileModeLabel));
    folderModeLabel->setText(text(Message::FolderModeLabel));
    fileModeEdit->setPlaceholderText(text(Message::ModePlaceholder));
    folderModeEdit->setPlaceholderText(text(Message::ModePlaceholder));
    keepTimesBox->setText(text(Message::KeepTimesOption));
    rateLimitLabel->setText(text(Message::RateLimitLabel));
    // The count is part of the caption, so the label is built anew. It takes its text from
    // ws_.language, not from the parameter, so both have to be the same catalogue for the captions
    // to agree.
    showEntryCount();
}

void SettingsDialog::showEntryCount()
{
    entryCountLabel->setText(
        Text(ws_.language.LanguageTextWith(Message::EntryCount, std::to_string(ws_.table.count()))));
}

bool SettingsDialog::takeServerUrl(bool refuseOthers)
{
    // The transport now selected goes in with the text, because what was typed is read in its
    // light.
    const std::optional<TypedServer> typed = ReadTypedServer(
        serverEdit->text().toStdString(), static_cast<Transport>(transportBox->currentIndex()));
    if (!typed) {
        if (refuseOthers) {
            ShowMessageBox(
                this, "Quorvane",
                ws_.language.LanguageTextArgs(Message::ServerNotAName, {serverEdit->text().toStdString()}),
                MessageIcon::Exclamation);
            // The box took the focus; the user goes on in the field that was refused.
            serverEdit->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    // From here the field holds the server part alone, and the rest of a URL moves to the fields
    // it belongs to.
    serverEdit->setText(Text(typed->server));
    if (typed->transport)
        transportBox->setCurrentIndex(static_cast<int>(*typed->transport));
    // A folder or user already in its field wins over the one in the URL; only a transport named
    // there replaces the selection. With "www/" in the folder field, a URL naming another folder
    // leaves "www/" standing.
    if (!typed->folder.empty() && remoteFolderEdit->text().isEmpty())
        remoteFolderEdit->setText(Text(typed->folder));
    if (!typed->user.empty() && userEdit->text().isEmpty())
        userEdit->setText(Text(typed->user));
    return true;
}

// Filling the fields here and not in the constructor drops whatever a cancelled visit left in them
// and picks up settings changed in between.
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
    // Needed besides the signal handler, which stays silent when the stored transport is the one
    // already selected.
    sshKeyEdit->setEnabled(settings.transport == Transport::Sftp);
    temporaryNamesBox->setChecked(settings.temporaryNames);
    verifyBox->setCurrentIndex(static_cast<int>(settings.verify));
    maxRemovalsBox->setValue(settings.maxRemovals);
    // A pin trusted in a visit that ended with Cancel must not be stored by the OK of this one.
    trustedPin_.clear();
    connectionsBox->setValue(settings.connections);
    logUtf8Box->setChecked(settings.logUtf8);
    retriesBox->setValue(settings.retries);
    orderBox->setCurrentIndex(static_cast<int>(settings.order));
    fileModeEdit->setText(Text(ModeRuleName(settings.fileMode)));
    folderModeEdit->setText(Text(ModeRuleName(settings.folderMode)));
    keepTimesBox->setChecked(settings.keepTimes);
    rateLimitBox->setValue(settings.rateKiB);
    showEntryCount();
    QDialog::showEvent(event);
    // Each visit begins at the first field, whichever was used last.
    serverEdit->setFocus(Qt::OtherFocusReason);
}

void SettingsDialog::browseForLocalFolder()
{
    // The current path opens the browser there and is also shown in its title: the label "Lokaler
    // Ordner" and the path "/srv/site" give "Lokaler Ordner: /srv/site". A cancelled browser
    // returns an empty text and leaves the field alone.
    const std::string current = localFolderEdit->text().toStdString();
    std::string title = ws_.language.LanguageText(Message::LocalFolderLabel);
    if (!current.empty())
        title += ": " + current;
    const std::string chosen = BrowseForFolder(this, title, current);
    if (!chosen.empty())
        localFolderEdit->setText(Text(chosen));
}

// All checks come before the store: server, local folder, then the two modes. The first that fails
// shows its box and returns, so the project's settings are still untouched and the dialog stays
// open.
void SettingsDialog::okClicked()
{
    if (!takeServerUrl(true))
        return;
    const std::string localFolder = localFolderEdit->text().toStdString();
    if (!FolderExists(localFolder)) {
        // The one box of the program without a title of its own.
        ShowMessageBox(this, "qvn", ws_.language.LanguageText(Message::LocalFolderMissing),
                       MessageIcon::Exclamation);
        return;
    }
    // A mode that means nothing keeps the dialog open with what was typed.
    for (QLineEdit* mode : {fileModeEdit, folderModeEdit})
        if (!ModeRuleNamed(mode->text().trimmed().toStdString())) {
            // The check ignores spaces around the mode, so " 644 " counts as "644"; the box quotes
            // the text as it was typed.
            ShowMessageBox(this, "Quorvane",
                           ws_.language.LanguageTextArgs(Message::ModeNotValid, {mode->text().toStdString()}),
                           MessageIcon::Exclamation);
            mode->setFocus(Qt::OtherFocusReason);
            return;
        }
    ws_.settings = enteredSettings();
    // Skipped for a project without a password. testConnection does the same for the password it
    // is about to use.
    if (!ws_.settings.password.empty())
        GuardPasswordInMemory();
    // Comes after the store, so whoever waits for the dialog to be accepted finds the new settings
    // in place.
    accept();
}

ProjectSettings SettingsDialog::enteredSettings() const
{
    // Starting from a copy keeps the settings that have no field here; a fresh object would lose
    // them on OK.
    ProjectSettings settings = ws_.settings;
    settings.server = serverEdit->text().toStdString();
    settings.user = userEdit->text().toStdString();
    settings.password = passwordEdit->text().toStdString();
    settings.localFolder = RemovePathSeparator(localFolderEdit->text().toStdString());
    settings.remoteFolder = remoteFolderEdit->text().toStdString();
    // A folder that is given ends in exactly the slash it needs: "www" becomes "www/", "www/"
    // stays. An empty one stays empty and does not turn into "/", which would name the root.
    if (!settings.remoteFolder.empty() && settings.remoteFolder.back() != '/')
        settings.remoteFolder += '/';
    settings.toLowerCase = toLowerCaseBox->isChecked();
    // The comparison needs the old transport, so it has to run before settings.transport is
    // overwritten below.
    const auto transport = static_cast<Transport>(transportBox->currentIndex());
    // A pin belongs to the certificate of the transport it was trusted on.
    if (transport != settings.transport)
        settings.tlsPin.clear();
    settings.transport = transport;
    // Comes after the clearing above, or a pin just trusted on a new transport would be lost. With
    // pin A stored for explicit TLS and pin B trusted in a test of implicit TLS, A is cleared and
    // B set.
    if (!trustedPin_.empty())
        settings.tlsPin = trustedPin_;
    settings.sshKey = sshKeyEdit->text().toStdString();
    settings.temporaryNames = temporaryNamesBox->isChecked();
    settings.verify = static_cast<ProjectSettings::Verification>(verifyBox->currentIndex());
    settings.maxRemovals = maxRemovalsBox->value();
    settings.connections = connectionsBox->value();
    settings.logUtf8 = logUtf8Box->isChecked();
    settings.retries = retriesBox->value();
    settings.order = static_cast<UploadOrder>(orderBox->currentIndex());
    // Checked on OK; a rule that means nothing keeps the one before.
    settings.fileMode =
        ModeRuleNamed(fileModeEdit->text().trimmed().toStdString()).value_or(settings.fileMode);
    // okClicked has checked both modes by now, but testConnection has not, so a half-typed mode
    // can get here and falls back to the project's.
    settings.folderMode =
        ModeRuleNamed(folderModeEdit->text().trimmed().toStdString()).value_or(settings.folderMode);
    settings.keepTimes = keepTimesBox->isChecked();
    settings.rateKiB = rateLimitBox->value();
    return settings;
}

// While testing_ is set, testConnection is still running and will touch the fields again, so the
// dialog may not close under it. The first Cancel ends the test; another one after it closes the
// dialog.
void SettingsDialog::reject()
{
    if (testing_)
        testCancelled_ = true; // the check's wait on the server ends with that
    else
        QDialog::reject();
}

void SettingsDialog::testConnection()
{
    if (!takeServerUrl(true))
        return;
    // The check works on the settings as typed; the project's stay as they were until OK.
    ProjectSettings entered = enteredSettings();
    if (!entered.password.empty())
        GuardPasswordInMemory();
    // The window keeps painting while the check waits on the server. Only Cancel takes input
    // meanwhile (see reject), so the check is neither begun twice nor left under a closed dialog.
    std::vector<std::pair<QWidget*, bool>> wasEnabled;
    // The controls are direct children of the dialog, since layouts are no widgets, so this
    // reaches each of them without descending into the parts of a spin box or combo box.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != cancelButton) {
            // The earlier state is kept because the key field may be disabled already; enabling
            // everything afterwards would open it for plain FTP.
            wasEnabled.emplace_back(child, child->isEnabled());
            child->setEnabled(false);
        }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Reset before testing_ is set: a Cancel left over from an earlier test would otherwise count
    // for this one.
    testCancelled_ = false;
    testing_ = true;
    const ConnectionCheck check = CheckConnection(entered, {ws_.screen, testCancelled_});
    testing_ = false;
    // Override cursors are stacked, so each one set needs its restore. Done before the result box,
    // which then has the normal cursor.
    QApplication::restoreOverrideCursor();
    for (const auto& [child, enabled] : wasEnabled)
        child->setEnabled(enabled);
    const std::string text = ConnectionCheckText(ws_.language, entered, check);
    // A pin that differs from the project's is kept for OK. It may also be empty, when a changed
    // transport cleared it; enteredSettings passes over an empty trustedPin_ and clears the pin
    // again itself.
    if (entered.tlsPin != ws_.settings.tlsPin)
        trustedPin_ = entered.tlsPin;
    // Success takes both the login and a remote path known to be a folder. A login with no answer
    // about the path, or with a path of another kind, gets the exclamation icon.
    const bool found = check.login && check.folderKind && *check.folderKind == RemoteKind::Folder;
    ShowMessageBox(this, "Quorvane", text, found ? MessageIcon::Information : MessageIcon::Exclamation);
}

} // namespace qvn
