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

namespace {

constexpr int kMessageHelp = 38;
constexpr int kMessageShowLog = 40;

} // namespace

void fmMain::AppReadLanguage()
{
    language_.LanguageLoadTexts();
    const auto text = [this](int number) { return QString::fromStdString(language_.LanguageText(number)); };

    meProject->setTitle(text(0));
    meNew->setText(text(1));
    meOpen->setText(text(2));
    meSave->setText(text(3));
    meSaveAs->setText(text(50));
    meSettings->setText(text(4));
    meQuit->setText(text(5));
    meEdit->setTitle(text(6));
    meChStatus[0]->setText(text(7));
    meChStatus[1]->setText(text(53));
    meStatus[0]->setText(text(8));
    meStatus[1]->setText(text(9));
    meStatus[2]->setText(text(10));
    meStatus[3]->setText(text(11));
    meSearch->setText(text(12));
    meSearchAgain->setText(text(55));
    meView->setTitle(text(13));
    // The item names the other view, also when the language changes while the log is shown.
    meLog->setText(text(ws_.showingLog ? kMessageShowLog : 14));
    meDelLog->setText(text(15));
    meFiles->setTitle(text(16));
    meUpdate->setText(text(17));
    meUpload->setText(text(18));
    meUpdateAndUpload->setText(text(19));
    meNoClue->setTitle(text(20));
    meHelp->setText(text(21));
    meLanguage->setText(text(22));
    meAbout->setText(text(23));

    fmConfig& config = *configDialog;
    config.setWindowTitle(text(24));
    config.Label2->setText(text(25));
    config.Label3->setText(text(26));
    config.Label4->setText(text(27));
    config.Label1->setText(text(28));
    config.Label5->setText(text(29));
    config.btOK->setText(text(31));
    config.ckToLowerCase->setText(text(54));

    fmStatus& status = *statusDialog;
    status.setWindowTitle(text(33));
    for (int i = 0; i < 4; ++i)
        status.opStatus[static_cast<std::size_t>(i)]->setText(text(34 + i));
    status.btOK->setText(text(31));
    status.btCancel->setText(text(52));
}

void fmMain::meLanguage_Click()
{
    languageDialog->exec();
    AppReadLanguage();
}

void fmMain::meHelp_Click()
{
    ShowMessageBox(this, "Quorvane", language_.LanguageTextWith(kMessageHelp, "\r"),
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
