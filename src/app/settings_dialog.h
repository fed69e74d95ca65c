#pragma once

#include "lang/language_catalogue.h"
#include "project/project_settings.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qvn {

struct Workspace;

// The settings dialog (object name fmConfig; its controls keep their object names for the
// captions, and it sets them itself in the language chosen): the settings of the open project, edited in
// place. OK refuses a local folder that does not exist; Cancel (Escape) leaves the settings unchanged.
class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    SettingsDialog(QWidget& mainWindow, Workspace& ws);

    // Cancel, Escape and the close box: while a connection test waits on the server they give the
    // test up and leave the dialog open.
    void reject() override;
    // The captions in the language now chosen.
    void retranslate(const LanguageCatalogue& language);

    QLabel* localFolderLabel = nullptr;
    QLabel* serverLabel = nullptr;
    QLabel* userLabel = nullptr;
    QLabel* passwordLabel = nullptr;
    QLabel* remoteFolderLabel = nullptr;
    QLabel* entryCountLabel = nullptr;
    QLineEdit* serverEdit = nullptr;
    QLineEdit* userEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLineEdit* localFolderEdit = nullptr;
    QLineEdit* remoteFolderEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QCheckBox* toLowerCaseBox = nullptr;
    QLabel* transportLabel = nullptr;
    QComboBox* transportBox = nullptr; // the item of plain FTP says that it sends the password in clear
    QLabel* sshKeyLabel = nullptr;
    QLineEdit* sshKeyEdit = nullptr; // SFTP only
    QCheckBox* temporaryNamesBox = nullptr;
    QLabel* verifyLabel = nullptr;
    QComboBox* verifyBox = nullptr;
    QLabel* maxRemovalsLabel = nullptr;
    QSpinBox* maxRemovalsBox = nullptr; // 0: no cap
    // Logs in and out once with the settings as entered and says what it found.
    QPushButton* testButton = nullptr;
    QLabel* connectionsLabel = nullptr;
    QSpinBox* connectionsBox = nullptr; // sessions of an upload at once
    QCheckBox* logUtf8Box = nullptr;
    QLabel* retriesLabel = nullptr;
    QSpinBox* retriesBox = nullptr; // reconnects in a row without progress; 0: none
    QLabel* orderLabel = nullptr;
    QComboBox* orderBox = nullptr; // in the order of UploadOrder
    QLabel* fileModeLabel = nullptr;
    QLineEdit* fileModeEdit = nullptr; // "644", "0755", "local", or empty for the server's
    QLabel* folderModeLabel = nullptr;
    QLineEdit* folderModeEdit = nullptr;
    QCheckBox* keepTimesBox = nullptr;
    QLabel* rateLimitLabel = nullptr;
    QSpinBox* rateLimitBox = nullptr; // KiB/s for the whole run; 0: no cap
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showEntryCount();
    // A URL typed into the server field gives its host, port, transport, folder and user. false
    // for what is no server name, which refuseOthers also refuses with a box that says what to type.
    bool takeServerUrl(bool refuseOthers);
    void browseForLocalFolder();
    void okClicked();
    void testConnection();
    // The project's settings with the fields as they stand.
    ProjectSettings enteredSettings() const;

    Workspace& ws_;
    std::string trustedPin_;     // a certificate trusted during a connection test, kept by OK
    bool testing_ = false;       // a connection test is running under this dialog
    bool testCancelled_ = false; // Cancel was pressed during the test
};

} // namespace qvn
