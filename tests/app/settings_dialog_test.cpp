#include "app/settings_dialog.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace qvn::test {
namespace {

using SettingsDialogTest = WindowTest;

TEST_F(SettingsDialogTest, OkRefusesAFolderThatDoesNotExistAndKeepsWhatWasTyped)
{
    startWithSample();
    const std::string localFolder = window->workspace().settings.localFolder;
    for (const std::string& missing : {std::string(), dir.file("nowhere")}) {
        const std::string storedServer = window->workspace().settings.server;
        const QString typedServer = QString::fromStdString("typed-" + std::to_string(missing.size()));
        answers->then<fmConfig>([&](fmConfig& dialog) {
            dialog.txServer->setText(typedServer);
            dialog.txLocalFolder->setText(QString::fromStdString(missing));
            answers->then<QMessageBox>([](QMessageBox& box) {
                EXPECT_EQ(box.windowTitle(), "qvn");
                EXPECT_EQ(box.icon(), QMessageBox::Warning);
                EXPECT_EQ(box.text(), "The local folder does not exist. Please enter an existing folder.");
                box.button(QMessageBox::Ok)->click();
            });
            dialog.btOK->click();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.txServer->text(), typedServer);
            EXPECT_EQ(window->workspace().settings.server, storedServer);
            dialog.txLocalFolder->setText(QString::fromStdString(localFolder));
            dialog.btOK->click();
        });
        press(Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(answers->allAnswered());
        EXPECT_EQ(window->workspace().settings.server, typedServer.toStdString());
    }
}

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
        answers->then<fmConfig>([&c](fmConfig& dialog) {
            dialog.txServer->setText("  ftp.example.org ");
            dialog.txLocalFolder->setText(QString::fromStdString(c.local));
            dialog.txRemoteFolder->setText(QString::fromStdString(c.remote));
            dialog.btOK->click();
        });
        press(Qt::Key_P, Qt::ControlModifier);
        const ProjectSettings& settings = window->workspace().settings;
        EXPECT_EQ(settings.localFolder, c.storedLocal) << c.local;
        EXPECT_EQ(settings.remoteFolder, c.storedRemote) << c.remote;
        EXPECT_EQ(settings.server, "  ftp.example.org ");
    }
}

TEST_F(SettingsDialogTest, ShowsTheProjectWithAMaskedPasswordAndTheEntryCount)
{
    startWithSample();
    window->workspace().settings.toLowerCase = true;
    window->workspace().projectClean = true;
    answers->then<fmConfig>([](fmConfig& dialog) {
        EXPECT_EQ(dialog.txServer->text(), "127.0.0.1");
        EXPECT_EQ(dialog.txUser->text(), "web");
        EXPECT_EQ(dialog.txPassword->text(), "secret");
        EXPECT_EQ(dialog.txPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.txRemoteFolder->text(), "/htdocs/");
        EXPECT_EQ(dialog.Label6->text(), "Entries in the project: 6");
        EXPECT_TRUE(dialog.ckToLowerCase->isChecked());
        dialog.ckToLowerCase->click();
        dialog.btOK->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(window->workspace().settings.toLowerCase);
    EXPECT_TRUE(window->workspace().projectClean) << "settings alone are no change to ask about";

    answers->then<fmConfig>([](fmConfig& dialog) {
        EXPECT_FALSE(dialog.ckToLowerCase->isChecked());
        dialog.btOK->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
}

TEST_F(SettingsDialogTest, TheFolderBrowserReplacesTheLocalFolderUnlessCancelled)
{
    const std::string chosen = dir.makeFolder("elsewhere");
    startWithSample();
    answers->then<fmConfig>([&](fmConfig& dialog) {
        answers->then<QFileDialog>([](QFileDialog& browser) {
            EXPECT_EQ(browser.fileMode(), QFileDialog::Directory);
            static_cast<QDialog&>(browser).reject();
        });
        dialog.btBrowse->click();
        EXPECT_EQ(dialog.txLocalFolder->text().toStdString(), dir.file("site"));
        answers->then<QFileDialog>([&](QFileDialog& browser) {
            EXPECT_TRUE(browser.windowTitle().startsWith("Local folder"));
            TypeFileName(browser, chosen);
        });
        dialog.btBrowse->click();
        EXPECT_EQ(dialog.txLocalFolder->text().toStdString(), chosen);
        dialog.btOK->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->workspace().settings.localFolder, chosen);
}

TEST_F(SettingsDialogTest, EscapeDoesNotLeaveTheDialog)
{
    startWithSample();
    answers->then<fmConfig>([](fmConfig& dialog) {
        dialog.txUser->setText("other");
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        dialog.btOK->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(window->workspace().settings.user, "other");
}

} // namespace
} // namespace qvn::test
