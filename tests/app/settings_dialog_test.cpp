/*
 * Drives the settings dialog through the main window and checks both what the dialog shows and
 * what reaches the workspace. Each test queues a handler on answers, then opens the dialog with
 * Ctrl+P, Ctrl+N or the settings action; the handler runs while the dialog is open, and the
 * opening call returns only after the handler has closed it. Message boxes and file browsers
 * opened from inside need an answer of their own, queued before the click that opens them. What OK
 * stored or Cancel left alone is read once the opening call is back.
 */
#include "app/settings_dialog.h"
#include "support/ftp_servers.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace qvn::test {
namespace {

using SettingsDialogTest = WindowTest;

// Tries the empty path and a path that was not created. A refusal must leave both sides alone: the
// dialog stays open with the typed server, and the workspace still holds the server from before.
TEST_F(SettingsDialogTest, OkRefusesAFolderThatDoesNotExistAndKeepsWhatWasTyped)
{
    startWithSample();
    const std::string localFolder = window->workspace().settings.localFolder;
    for (const std::string& missing : {std::string(), dir.file("nowhere")}) {
        const std::string storedServer = window->workspace().settings.server;
        // The server differs per pass, typed-0 for the empty path and the path's length for the
        // other, so the second pass cannot succeed on the value the first one stored.
        const QString typedServer = QString::fromStdString("typed-" + std::to_string(missing.size()));
        answers->then<SettingsDialog>([&](SettingsDialog& dialog) {
            dialog.serverEdit->setText(typedServer);
            dialog.localFolderEdit->setText(QString::fromStdString(missing));
            answers->then<QMessageBox>([](QMessageBox& box) {
                EXPECT_EQ(box.windowTitle(), "qvn");
                EXPECT_EQ(box.icon(), QMessageBox::Warning);
                EXPECT_EQ(box.text(), "The local folder does not exist. Please enter an existing folder.");
                box.button(QMessageBox::Ok)->click();
            });
            dialog.okButton->click();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.serverEdit->text(), typedServer);
            EXPECT_EQ(window->workspace().settings.server, storedServer);
            // A folder that exists lets the second OK through; the server typed before the refusal
            // is then stored without being typed again.
            dialog.localFolderEdit->setText(QString::fromStdString(localFolder));
            dialog.okButton->click();
        });
        press(Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(answers->allAnswered());
        EXPECT_EQ(window->workspace().settings.server, typedServer.toStdString());
    }
}

// Local and remote folders follow opposite rules: a trailing slash or backslash comes off the
// local one, while the remote one ends in a slash unless it is empty.
TEST_F(SettingsDialogTest, OkStoresTheFieldsInTheirStoredForms)
{
    struct Case {
        std::string local;
        std::string remote;
        std::string storedLocal;
        std::string storedRemote;
    };
    const std::string site = dir.file("site");
    const Case cases[] = {
        {site + "\\", "/htdocs", site, "/htdocs/"}, // the "C:\web\" form
        {site + "/", "/htdocs/", site, "/htdocs/"},
        {site, "", site, ""},
        {site, "htdocs\\", site, "htdocs\\/"},
    };
    startWithSample();
    for (const Case& c : cases) {
        answers->then<SettingsDialog>([&c](SettingsDialog& dialog) {
            dialog.serverEdit->setText("  ftp.example.org ");
            dialog.localFolderEdit->setText(QString::fromStdString(c.local));
            dialog.remoteFolderEdit->setText(QString::fromStdString(c.remote));
            dialog.okButton->click();
        });
        press(Qt::Key_P, Qt::ControlModifier);
        const ProjectSettings& settings = window->workspace().settings;
        EXPECT_EQ(settings.localFolder, c.storedLocal) << c.local;
        EXPECT_EQ(settings.remoteFolder, c.storedRemote) << c.remote;
        // The blanks around the name are stored as typed; nothing trims them on the way from the
        // field to the project.
        EXPECT_EQ(settings.server, "  ftp.example.org ");
    }
}

// The dialog must read the workspace at the moment it opens, so toLowerCase and projectClean are
// set after the sample is loaded and before Ctrl+P.
TEST_F(SettingsDialogTest, ShowsTheProjectWithAMaskedPasswordAndTheEntryCount)
{
    startWithSample();
    window->workspace().settings.toLowerCase = true;
    window->workspace().projectClean = true;
    answers->then<SettingsDialog>([](SettingsDialog& dialog) {
        EXPECT_EQ(dialog.serverEdit->text(), "127.0.0.1");
        EXPECT_EQ(dialog.userEdit->text(), "web");
        EXPECT_EQ(dialog.passwordEdit->text(), "secret");
        EXPECT_EQ(dialog.passwordEdit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.remoteFolderEdit->text(), "/htdocs/");
        EXPECT_EQ(dialog.entryCountLabel->text(), "Entries in the project: 6");
        EXPECT_TRUE(dialog.toLowerCaseBox->isChecked());
        dialog.toLowerCaseBox->click();
        dialog.okButton->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(window->workspace().settings.toLowerCase);
    EXPECT_TRUE(window->workspace().projectClean) << "settings alone are no change to ask about";

    answers->then<SettingsDialog>([](SettingsDialog& dialog) {
        EXPECT_FALSE(dialog.toLowerCaseBox->isChecked());
        dialog.okButton->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
}

// Plain FTP says that it sends the password in clear; the key file is for SFTP alone; a pin
// trusted for one transport is not kept for another.
TEST_F(SettingsDialogTest, TransportChoiceAndKeyFileAreStored)
{
    startWithSample();
    window->workspace().settings.tlsPin = "sha256//AAAA";
    answers->then<SettingsDialog>([](SettingsDialog& dialog) {
        // The box is compared by index with the enum value, so its items have to stay in the order
        // of Transport; a new transport goes into both at the same place.
        EXPECT_EQ(dialog.transportBox->currentIndex(), static_cast<int>(Transport::Ftp));
        EXPECT_TRUE(dialog.transportBox->currentText().contains("password sent in clear"));
        EXPECT_FALSE(dialog.sshKeyEdit->isEnabled());
        dialog.transportBox->setCurrentIndex(static_cast<int>(Transport::Sftp));
        EXPECT_TRUE(dialog.sshKeyEdit->isEnabled());
        dialog.sshKeyEdit->setText("/home/web/.ssh/id_ed25519");
        dialog.okButton->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(window->workspace().settings.transport, Transport::Sftp);
    EXPECT_EQ(window->workspace().settings.sshKey, "/home/web/.ssh/id_ed25519");
    EXPECT_EQ(window->workspace().settings.tlsPin, "");
}

TEST_F(SettingsDialogTest, AUrlInTheServerFieldIsTakenApartAndWhatIsNoNameIsRefused)
{
    startWithSample();
    answers->then<SettingsDialog>([this](SettingsDialog& dialog) {
        // Folder and user are emptied first, so what stands in them afterwards can only have come
        // from the URL.
        dialog.remoteFolderEdit->clear();
        dialog.serverEdit->setText("sftp://shop@files.example.org:2222/srv/www");
        dialog.userEdit->clear();
        // This works because the server field has the focus when the dialog opens; setting text in
        // it does not end the editing, losing the focus does.
        dialog.userEdit->setFocus(); // leaving the field takes the URL apart at once
        EXPECT_EQ(dialog.serverEdit->text(), "files.example.org:2222");
        EXPECT_EQ(dialog.transportBox->currentIndex(), static_cast<int>(Transport::Sftp));
        EXPECT_TRUE(dialog.sshKeyEdit->isEnabled());
        EXPECT_EQ(dialog.remoteFolderEdit->text(), "/srv/www/");
        EXPECT_EQ(dialog.userEdit->text(), "shop");

        // click() from code moves no focus, so both buttons have to read the server field
        // themselves instead of counting on the field being left first.
        dialog.serverEdit->setText("http://files.example.org/");
        // OK and the connection test both refuse it, and neither leaves the dialog nor dials.
        for (QPushButton* button : {dialog.okButton, dialog.testButton}) {
            answers->then<QMessageBox>([](QMessageBox& box) {
                EXPECT_EQ(box.text(),
                          "http://files.example.org/ is not a server name. Type the host name only, "
                          "for example ftp.example.org, with the port after a colon if the server "
                          "needs one (ftp.example.org:2121).");
                box.button(QMessageBox::Ok)->click();
            });
            button->click();
            EXPECT_TRUE(dialog.isVisible());
        }
        // Here OK itself takes the URL apart. It names neither user nor folder, so shop and
        // /srv/www/ from the first URL stay, while the transport moves from SFTP to FTPS.
        dialog.serverEdit->setText("ftpes://files.example.org");
        dialog.okButton->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    const ProjectSettings& settings = window->workspace().settings;
    EXPECT_EQ(settings.server, "files.example.org");
    EXPECT_EQ(settings.transport, Transport::Ftps);
    EXPECT_EQ(settings.user, "shop");
    EXPECT_EQ(settings.remoteFolder, "/srv/www/");
}

TEST_F(SettingsDialogTest, TheFolderBrowserReplacesTheLocalFolderUnlessCancelled)
{
    // The folder is really created, because OK refuses one that does not exist.
    const std::string chosen = dir.makeFolder("elsewhere");
    startWithSample();
    answers->then<SettingsDialog>([&](SettingsDialog& dialog) {
        // The first browser is cancelled, and the field must then still hold the sample's folder;
        // without this step a browse button that clears the field would go unnoticed.
        answers->then<QFileDialog>([](QFileDialog& browser) {
            EXPECT_EQ(browser.fileMode(), QFileDialog::Directory);
            static_cast<QDialog&>(browser).reject();
        });
        dialog.browseButton->click();
        EXPECT_EQ(dialog.localFolderEdit->text().toStdString(), dir.file("site"));
        answers->then<QFileDialog>([&](QFileDialog& browser) {
            EXPECT_TRUE(browser.windowTitle().startsWith("Local folder"));
            TypeFileName(browser, chosen);
        });
        dialog.browseButton->click();
        EXPECT_EQ(dialog.localFolderEdit->text().toStdString(), chosen);
        dialog.okButton->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->workspace().settings.localFolder, chosen);
}

// Both ways out are taken after the user field was changed, so a dialog that wrote to the project
// while typing would fail here.
TEST_F(SettingsDialogTest, CancelAndEscapeLeaveTheSettingsAsTheyWereAndEachVisitBeginsAtTheServer)
{
    startWithSample();
    const ProjectSettings before = window->workspace().settings;
    for (const bool byEscape : {false, true}) {
        answers->then<SettingsDialog>([byEscape](SettingsDialog& dialog) {
            // The first visit ends with the focus in the user field, so on the second pass this
            // shows that opening begins at the server again.
            EXPECT_TRUE(dialog.serverEdit->hasFocus());
            dialog.userEdit->setFocus();
            dialog.userEdit->setText("other");
            if (byEscape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.cancelButton->click();
        });
        press(Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(answers->allAnswered());
        EXPECT_EQ(window->workspace().settings.user, before.user);
    }
}

// While the dialog is up it shows an empty project, yet Cancel must leave the old one whole: path,
// server, title and list. Input has to be enabled again as well, or the window would stay locked.
TEST_F(SettingsDialogTest, NewProjectCancelledKeepsTheOpenOne)
{
    startWithSample();
    const ProjectSettings before = window->workspace().settings;
    const std::string title = window->windowTitle().toStdString();
    const int lines = window->listCount();
    answers->then<SettingsDialog>([](SettingsDialog& dialog) {
        EXPECT_TRUE(dialog.serverEdit->text().isEmpty());
        EXPECT_EQ(dialog.entryCountLabel->text(), "Entries in the project: 0") << "the new project's";
        dialog.cancelButton->click();
    });
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->workspace().settings.projectPath, before.projectPath);
    EXPECT_EQ(window->workspace().settings.server, before.server);
    EXPECT_EQ(window->windowTitle().toStdString(), title);
    EXPECT_EQ(window->listCount(), lines);
    EXPECT_TRUE(window->inputEnabled());
}

TEST_F(SettingsDialogTest, TemporaryNamesVerificationRemovalCapAndConnectionsAreShownAndStored)
{
    startWithSample();
    // This reference is read again after OK, so the dialog has to store into the same settings
    // object the workspace held before.
    ProjectSettings& settings = window->workspace().settings;
    settings.temporaryNames = false;
    settings.verify = ProjectSettings::Verification::Size;
    settings.maxRemovals = 20;
    settings.connections = 1;
    answers->then<SettingsDialog>([](SettingsDialog& dialog) {
        EXPECT_FALSE(dialog.temporaryNamesBox->isChecked());
        EXPECT_EQ(dialog.verifyBox->currentText(), "Size");
        EXPECT_EQ(dialog.maxRemovalsBox->value(), 20);
        EXPECT_EQ(dialog.connectionsBox->value(), 1);
        dialog.connectionsBox->setValue(12); // more than a run opens
        dialog.temporaryNamesBox->setChecked(true);
        // Index 2 is the third choice, which must map to Checksum below; the box is set by
        // position, so reordering its items changes what this stores.
        dialog.verifyBox->setCurrentIndex(2);
        dialog.maxRemovalsBox->setValue(0);
        dialog.okButton->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_TRUE(settings.temporaryNames);
    EXPECT_EQ(settings.verify, ProjectSettings::Verification::Checksum);
    EXPECT_EQ(settings.maxRemovals, 0);
    // The 12 set in the dialog ends up as 8, whereas the 1 from the project was shown unchanged.
    EXPECT_EQ(settings.connections, 8);
}

// All three cases run in one visit: the dialog stays open after each check, so only password and
// remote folder are typed anew. Success with a folder found is an information box; a missing
// folder or a failed login is a warning.
TEST_F(SettingsDialogTest, TestConnectionLogsInWithTheFieldsAsTypedAndSaysWhatItFound)
{
    dir.makeFolder("served/www");
    const FtpLogin login{"qvn", RandomPassword()};
    const std::unique_ptr<FtpServer> server = FtpServer::StartScripted(dir.file("served"), login, {});
    ASSERT_TRUE(server);
    startWithSample();
    const ProjectSettings before = window->workspace().settings;

    struct Case {
        std::string password;
        std::string remoteFolder;
        QMessageBox::Icon icon;
        std::vector<std::string> said;
    };
    const std::string address = server->address();
    // The folder is reported without its closing slash, so /nowhere/ is named as /nowhere. The
    // extra x spoils the random password, and the advice is taken from the language table, so a
    // change of its wording does not break the test.
    const std::vector<Case> cases{
        {login.password,
         "www",
         QMessageBox::Information,
         {"Logged in to " + address + " and out again.", "Channel: plain FTP, password sent in clear",
          "The folder www exists on the server."}},
        {login.password,
         "/nowhere/",
         QMessageBox::Warning,
         {"The folder /nowhere does not exist on the server."}},
        {login.password + "x",
         "www",
         QMessageBox::Warning,
         {"The connection to " + address + " failed:",
          window->workspace().language.LanguageText(Message::AdviceLogin)}},
    };
    answers->then<SettingsDialog>([&](SettingsDialog& dialog) {
        dialog.serverEdit->setText(QString::fromStdString(address));
        dialog.userEdit->setText(QString::fromStdString(login.user));
        dialog.transportBox->setCurrentIndex(static_cast<int>(Transport::Ftp));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.remoteFolder + " " + c.password);
            dialog.passwordEdit->setText(QString::fromStdString(c.password));
            dialog.remoteFolderEdit->setText(QString::fromStdString(c.remoteFolder));
            answers->then<QMessageBox>([&c](QMessageBox& box) {
                EXPECT_EQ(box.icon(), c.icon);
                for (const std::string& part : c.said)
                    EXPECT_TRUE(box.text().contains(QString::fromStdString(part)))
                        << box.text().toStdString();
                box.button(QMessageBox::Ok)->click();
            });
            dialog.testButton->click();
            EXPECT_TRUE(dialog.isVisible());
        }
        dialog.cancelButton->click();
    });
    window->settingsAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    // Testing is no saving: Cancel leaves the project's settings as they were.
    const ProjectSettings& after = window->workspace().settings;
    // Server, password and folder were all overwritten in the dialog, so a check that stored them
    // first in order to log in would show here.
    EXPECT_EQ(after.server, before.server);
    EXPECT_EQ(after.password, before.password);
    EXPECT_EQ(after.remoteFolder, before.remoteFolder);
}

// click() on the test button does not return until the check is over, so whatever happens during
// the wait has to come from a timer callback set up beforehand.
TEST_F(SettingsDialogTest, TestConnectionOnASilentServerKeepsTheDialogAliveAndEscapeEndsIt)
{
    startWithSample();
    ScriptedFaults silent;
    silent.silent = true;
    const FtpLogin login{"qvn", RandomPassword()};
    const std::unique_ptr<FtpServer> server = FtpServer::StartScripted(dir.file("served"), login, silent);
    ASSERT_TRUE(server);
    // Set by the timer callback. If the check blocked the event loop, the callback would not have
    // run by the time click() returns, and its expectations would be skipped without a word.
    bool looked = false;
    answers->then<SettingsDialog>([&](SettingsDialog& dialog) {
        dialog.serverEdit->setText(QString::fromStdString(server->address()));
        dialog.userEdit->setText(QString::fromStdString(login.user));
        dialog.passwordEdit->setText(QString::fromStdString(login.password));
        dialog.transportBox->setCurrentIndex(static_cast<int>(Transport::Ftp));
        // Runs only if the window lets its messages through while the check waits.
        QTimer::singleShot(300, &dialog, [&] {
            looked = true;
            // OK and a second test are shut off while the check runs, and Cancel stays usable as a
            // way to stop it.
            EXPECT_FALSE(dialog.okButton->isEnabled());
            EXPECT_FALSE(dialog.testButton->isEnabled());
            EXPECT_TRUE(dialog.cancelButton->isEnabled());
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        // Giving the check up still ends in a message box, which has to be answered before click()
        // on the test button can return.
        answers->then<QMessageBox>([](QMessageBox& box) {
            EXPECT_TRUE(box.text().contains("[wininet 12017]")) << box.text().toStdString();
            box.button(QMessageBox::Ok)->click();
        });
        dialog.testButton->click();
        EXPECT_TRUE(looked);
        EXPECT_TRUE(dialog.isVisible()) << "Escape gave the check up, not the dialog";
        EXPECT_TRUE(dialog.okButton->isEnabled());
        EXPECT_FALSE(dialog.sshKeyEdit->isEnabled()) << "as before the check: no key file for FTP";
        dialog.cancelButton->click();
    });
    window->settingsAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    // Escape stopped only this check. A cancel request left standing in the workspace would still
    // be there for whatever runs next.
    EXPECT_FALSE(window->workspace().cancelRequested);
}

} // namespace
} // namespace qvn::test
