// The captions of every form and the "?" menu of MainWindow: language choice, mini-help, About.
#include "app/details_model.h"
#include "app/language_dialog.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/settings_dialog.h"
#include "app/status_dialog.h"
#include "platform/system_info.h"

#include <QAction>
#include <QMenu>

namespace qvn {

// Loads the selected language and puts its texts on the menus, actions, details columns and
// dialogs. The widgets must all exist before the first call. It can be repeated after each
// language choice, because it sets every caption anew and keeps no state of its own.
void MainWindow::applyLanguage()
{
    // The load comes first because every text below is read from the catalogue; a failed load is
    // handed to StopWith before any caption is touched.
    if (const LanguageResult loaded = language_.LanguageLoadTexts(); !loaded)
        language_.StopWith(loaded.error());
    const auto text = [this](Message number) {
        return QString::fromStdString(language_.LanguageText(number));
    };

    projectMenu->setTitle(text(Message::ProjectMenu));
    newAction->setText(text(Message::NewCommand));
    openAction->setText(text(Message::OpenCommand));
    recentMenu->setTitle(text(Message::RecentCommand));
    saveAction->setText(text(Message::SaveCommand));
    saveAsAction->setText(text(Message::SaveAsCommand));
    settingsAction->setText(text(Message::SettingsCommand));
    rulesAction->setText(text(Message::RulesCommand));
    quitAction->setText(text(Message::QuitCommand));
    editMenu->setTitle(text(Message::EditMenu));
    // Captions go by position and follow the index that changeStatus takes: 0 works on the
    // selection, 1 on every row.
    changeStatusActions[0]->setText(text(Message::ChangeStatusCommand));
    changeStatusActions[1]->setText(text(Message::ChangeAllStatusesCommand));
    // Here too the position decides: 0 ignore, 1 unchanged, 2 modified, 3 remove. Swapping two
    // lines would label an action with another one's status.
    setStatusActions[0]->setText(text(Message::StatusIgnoreCommand));
    setStatusActions[1]->setText(text(Message::StatusUnchangedCommand));
    setStatusActions[2]->setText(text(Message::StatusModifiedCommand));
    setStatusActions[3]->setText(text(Message::StatusRemoveCommand));
    searchAction->setText(text(Message::SearchCommand));
    searchAgainAction->setText(text(Message::SearchAgainCommand));
    viewMenu->setTitle(text(Message::ViewMenu));
    // The item names the other view, also when the language changes while the log is shown.
    switchViewAction->setText(text(showingLog_ ? Message::ShowFileListCommand : Message::ShowLogCommand));
    deleteLogAction->setText(text(Message::DeleteLogCommand));
    detailsAction->setText(text(Message::DetailsCommand));
    showExcludedAction->setText(text(Message::ShowExcludedCommand));
    // The titles must stand in the order of DetailsModel::Column, as headerData looks them up by
    // section number. The status words come as one text parted by '@' and are looked up by place,
    // so in "a@b@c@d@e@f" a new entry, place 2, shows "c". A missing part leaves its cells empty.
    details_->setTexts({text(Message::StatusColumn), text(Message::PathColumn), text(Message::SizeColumn),
                        text(Message::WrittenColumn)},
                       text(Message::DetailStatusWords).split('@'));
    filesMenu->setTitle(text(Message::FilesMenu));
    updateAction->setText(text(Message::UpdateCommand));
    uploadAction->setText(text(Message::UploadCommand));
    updateAndUploadAction->setText(text(Message::UpdateAndUploadCommand));
    watchAction->setText(text(Message::WatchCommand));
    compareAction->setText(text(Message::CompareCommand));
    helpMenu->setTitle(text(Message::HelpMenu));
    miniHelpAction->setText(text(Message::MiniHelpCommand));
    languageAction->setText(text(Message::LanguageCommand));
    aboutAction->setText(text(Message::AboutCommand));
    beginHint->setText(text(Message::BeginHint));
    // Called after the hint has its new text, so that the fitting works on that text and not on
    // the previous language's.
    fitBeginHint();

    // These two dialogs set their own captions from the same catalogue, so they too must wait for
    // the load above.
    configDialog->retranslate(language_);
    statusDialog->retranslate(language_);
}

// The result of the dialog is not looked at: after a cancelled choice the texts of the language
// still selected are simply loaded and set again.
void MainWindow::chooseLanguage()
{
    languageDialog->exec();
    applyLanguage();
}

void MainWindow::showMiniHelp()
{
    // The keys first, then what the symbols of the list mean, then I beside a rule.
    ShowMessageBox(this, "Quorvane",
                   language_.LanguageTextWith(Message::MiniHelpText, "\r") + "\r\r" +
                       language_.LanguageTextWith(Message::ListLegend, "\r") + "\r\r" +
                       language_.LanguageText(Message::IgnoreAndRules),
                   MessageIcon::Information);
}

// Unlike the mini-help, this text is written here and not taken from the catalogue, so it stays
// English in every language.
void MainWindow::showAbout()
{
    const std::string about = "Quorvane " + ProgramVersion() + "\r" +
                              "Keeps a web site's local folder and its folder on an FTP server in step.\r" +
                              "Made by the Quorvane developers.\r" +
                              "Free software under the MIT licence; it comes with no warranty.";
    ShowMessageBox(this, "Quorvane", about, MessageIcon::Information);
}

} // namespace qvn
