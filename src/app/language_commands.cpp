// The captions of every form and the "?" menu of fmMain: language choice, mini-help, About.
#include "app/language_dialog.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/settings_dialog.h"
#include "app/status_dialog.h"
#include "platform/system_info.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace qvn {

void fmMain::AppReadLanguage()
{
    language_.LanguageLoadTexts();
    const auto text = [this](Message number) {
        return QString::fromStdString(language_.LanguageText(number));
    };

    meProject->setTitle(text(Message::ProjectMenu));
    meNew->setText(text(Message::NewCommand));
    meOpen->setText(text(Message::OpenCommand));
    meSave->setText(text(Message::SaveCommand));
    meSaveAs->setText(text(Message::SaveAsCommand));
    meSettings->setText(text(Message::SettingsCommand));
    meQuit->setText(text(Message::QuitCommand));
    meEdit->setTitle(text(Message::EditMenu));
    meChStatus[0]->setText(text(Message::ChangeStatusCommand));
    meChStatus[1]->setText(text(Message::ChangeAllStatusesCommand));
    meStatus[0]->setText(text(Message::StatusIgnoreCommand));
    meStatus[1]->setText(text(Message::StatusUnchangedCommand));
    meStatus[2]->setText(text(Message::StatusModifiedCommand));
    meStatus[3]->setText(text(Message::StatusRemoveCommand));
    meSearch->setText(text(Message::SearchCommand));
    meSearchAgain->setText(text(Message::SearchAgainCommand));
    meView->setTitle(text(Message::ViewMenu));
    // The item names the other view, also when the language changes while the log is shown.
    meLog->setText(text(showingLog_ ? Message::ShowFileListCommand : Message::ShowLogCommand));
    meDelLog->setText(text(Message::DeleteLogCommand));
    meFiles->setTitle(text(Message::FilesMenu));
    meUpdate->setText(text(Message::UpdateCommand));
    meUpload->setText(text(Message::UploadCommand));
    meUpdateAndUpload->setText(text(Message::UpdateAndUploadCommand));
    meNoClue->setTitle(text(Message::HelpMenu));
    meHelp->setText(text(Message::MiniHelpCommand));
    meLanguage->setText(text(Message::LanguageCommand));
    meAbout->setText(text(Message::AboutCommand));

    fmConfig& config = *configDialog;
    config.setWindowTitle(text(Message::SettingsTitle));
    config.Label2->setText(text(Message::ServerLabel));
    config.Label3->setText(text(Message::UserLabel));
    config.Label4->setText(text(Message::PasswordLabel));
    config.Label1->setText(text(Message::LocalFolderLabel));
    config.Label5->setText(text(Message::RemoteFolderLabel));
    config.btOK->setText(text(Message::OkButton));
    config.ckToLowerCase->setText(text(Message::ToLowerCaseOption));

    fmStatus& status = *statusDialog;
    status.setWindowTitle(text(Message::StatusTitle));
    for (int i = 0; i < 4; ++i)
        status.opStatus[static_cast<std::size_t>(i)]->setText(text(StatusOption(i)));
    status.btOK->setText(text(Message::OkButton));
    status.btCancel->setText(text(Message::CancelButton));
}

void fmMain::meLanguage_Click()
{
    languageDialog->exec();
    AppReadLanguage();
}

void fmMain::meHelp_Click()
{
    ShowMessageBox(this, "Quorvane", language_.LanguageTextWith(Message::MiniHelpText, "\r"),
                   MessageIcon::Information);
}

void fmMain::meAbout_Click()
{
    const std::string about = "Quorvane " + ProgramVersion() + "\r" +
                              "Keeps a web site's local folder and its folder on an FTP server in step.\r" +
                              "Made by the Quorvane developers.\r" +
                              "Free software under the MIT licence; it comes with no warranty.";
    ShowMessageBox(this, "Quorvane", about, MessageIcon::Information);
}

} // namespace qvn
