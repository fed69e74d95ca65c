/*
 * Checks that the captions in one table of controls match their messages in the language file,
 * when the window is made, after a language switch and after a dialog closed without a choice.
 * Controls are looked up by object name and messages by number, so a new caption needs only a new
 * table row to be covered. A test that opens a dialog queues the answer first and triggers the
 * action second, because the answer must be waiting when the dialog appears. The remaining tests
 * measure the dialogs' widths and compare the menus item by item.
 */
#include "app/language_dialog.h"
#include "app/settings_dialog.h"
#include "app/status_dialog.h"
#include "lang/message_numbers.h"
#include "platform/profile_reader.h"
#include "platform/profile_writer.h"
#include "platform/string_list.h"
#include "platform/system_info.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace qvn::test {
namespace {

// One expected caption: where to find it and which message it must equal. Both names are empty
// strings when not used, not null, as CaptionOf looks at their first character.
struct Caption {
    const char* form;    // empty: the main window
    const char* control; // empty: the form's own caption
    // The key in the language's section; two controls may share one, as the btOK of both forms do
    // with 31.
    int message;
};

// Every caption the language sets, with its message.
const Caption kCaptions[] = {
    {"", "meProject", 0},
    {"", "meNew", 1},
    {"", "meOpen", 2},
    {"", "meSave", 3},
    {"", "meSaveAs", 50},
    {"", "meSettings", 4},
    {"", "meRules", 145},
    {"", "meQuit", 5},
    {"", "meEdit", 6},
    {"", "meChStatus0", 7},
    {"", "meChStatus1", 53},
    {"", "meStatus0", 8},
    {"", "meStatus1", 9},
    {"", "meStatus2", 10},
    {"", "meStatus3", 11},
    {"", "meSearch", 12},
    {"", "meSearchAgain", 55},
    {"", "meView", 13},
    {"", "meLog", 14},
    {"", "meDelLog", 15},
    {"", "meDetails", MessageNumber(Message::DetailsCommand)},
    {"", "meShowExcluded", MessageNumber(Message::ShowExcludedCommand)},
    {"", "meFiles", 16},
    {"", "meUpdate", 17},
    {"", "meUpload", 18},
    {"", "meUpdateAndUpload", 19},
    {"", "meWatch", MessageNumber(Message::WatchCommand)},
    {"", "meNoClue", 20},
    {"", "meHelp", 21},
    {"", "meLanguage", 22},
    {"", "meAbout", 23},
    {"fmConfig", "", 24},
    {"fmConfig", "Label2", 25},
    {"fmConfig", "Label3", 26},
    {"fmConfig", "Label4", 27},
    {"fmConfig", "Label1", 28},
    {"fmConfig", "Label5", 29},
    {"fmConfig", "btOK", 31},
    {"fmConfig", "ckToLowerCase", 54},
    {"fmConfig", "btCancel", 52},
    {"fmConfig", "btTestConnection", 88},
    {"fmConfig", "ckTemporaryNames", 84},
    {"fmConfig", "laVerify", 85},
    {"fmConfig", "laMaxRemovals", 87},
    {"fmConfig", "laConnections", 98},
    {"fmConfig", "laTransport", 100},
    {"fmConfig", "laSshKey", 102},
    {"fmConfig", "ckLogUtf8", 104},
    {"fmStatus", "", 33},
    {"fmStatus", "opStatus0", 34},
    {"fmStatus", "opStatus1", 35},
    {"fmStatus", "opStatus2", 36},
    {"fmStatus", "opStatus3", 37},
    {"fmStatus", "btOK", 31},
    {"fmStatus", "btCancel", 52},
    {"fmStatus", "laRulesNote", 166},
};

// Finds the text a control shows, trying menu, action, button and label in turn, since each kind
// keeps its text behind a different getter. A control of a new kind, such as a group box, needs a
// branch of its own here. A failed lookup gives a text in angle brackets, so the comparison fails
// with a readable reason instead of a null pointer.
std::string CaptionOf(MainWindow& window, const Caption& caption)
{
    // findChild looks through all descendants, so a form is found only while it is a child of the
    // main window, whether it is shown or not.
    QWidget* form = *caption.form ? window.findChild<QWidget*>(caption.form) : &window;
    if (!form)
        return "<no form>";
    if (!*caption.control)
        return form->windowTitle().toStdString();
    if (auto* menu = form->findChild<QMenu*>(caption.control))
        return menu->title().toStdString();
    if (auto* action = form->findChild<QAction*>(caption.control))
        return action->text().toStdString();
    // QAbstractButton covers push buttons, check boxes and radio buttons alike, so btOK,
    // ckToLowerCase and opStatus0 can all end here.
    if (auto* button = form->findChild<QAbstractButton*>(caption.control))
        return button->text().toStdString();
    if (auto* label = form->findChild<QLabel*>(caption.control))
        return label->text().toStdString();
    return "<no control>";
}

class CaptionTest : public WindowTest {
  protected:
    // The text the language file holds for a number: message("Deutsch", 7) reads key 7 of the
    // section Deutsch.main. The file is loaded anew on each call, so a change made to it during a
    // test is seen.
    std::string message(const std::string& language, int number) const
    {
        return ProfileFile::Load(languageFolder + "/qvn.lng")
            .value(language + ".main", std::to_string(number), 2048);
    }

    void expectCaptionsOf(const std::string& language)
    {
        // EXPECT, not ASSERT, lets the loop go on after a mismatch, so one run reports all wrong
        // captions; the streamed names tell which table row failed.
        for (const Caption& caption : kCaptions)
            EXPECT_EQ(CaptionOf(*window, caption), message(language, caption.message))
                << caption.form << " " << caption.control << " (message " << caption.message << ")";
    }
};

// Makes the window directly instead of through start(), so what is compared are the captions the
// forms are built with. They must equal the German messages, apart from one button.
TEST_F(CaptionTest, FormsCarryTheirGermanCaptionsUntilTheLanguageIsRead)
{
    window = std::make_unique<MainWindow>(languageFolder);
    for (const Caption& caption : kCaptions) {
        // The OK button of fmStatus is built with a text of its own and takes message 31 only with
        // the language; the one in fmConfig is held to message 31 here too.
        const bool statusOk =
            std::string(caption.form) == "fmStatus" && std::string(caption.control) == "btOK";
        EXPECT_EQ(CaptionOf(*window, caption), statusOk ? "&Ok" : message("Deutsch", caption.message))
            << caption.form << " " << caption.control;
    }
}

// Goes from English to German in the running window and checks the whole table before and after,
// so a caption that is set only at start-up is found out.
TEST_F(CaptionTest, ALanguageSwitchChangesEveryCaption)
{
    start();
    expectCaptionsOf("English");
    answers->then<LanguageDialog>([](LanguageDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Quorvane");
        // Leaves the handler when the count is wrong, because item(1) gives null in a shorter list
        // and the lines below would use it.
        ASSERT_EQ(dialog.languageList->count(), 2);
        EXPECT_EQ(dialog.languageList->item(0)->text(), "English");
        EXPECT_EQ(dialog.languageList->item(1)->text(), "Deutsch");
        EXPECT_EQ(dialog.languageList->currentRow(), 0);
        dialog.languageList->setCurrentRow(1);
        dialog.okButton->click();
    });
    window->languageAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    expectCaptionsOf("Deutsch");
    // The choice is stored as the row in the list, counted from 0, so Deutsch in the second row is
    // kept as 1.
    EXPECT_EQ(ProfileFile::Load(languageFolder + "/qvn.lng").value("language", "langSelected", 64), "1");
}

// Every caption of the dialogs shows whole, in each language, with a project of many entries.
void ExpectNothingCut(QWidget& form, const std::string& language)
{
    // Needs a form that is on the screen: isVisible is false for the children of a hidden one, and
    // then nothing would be measured. Labels that wrap are left out because they may grow in
    // height instead of width, and controls that are no label, button or combo box are passed
    // over.
    for (QWidget* control : form.findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(control);
        if (!control->isVisible() || (label && label->wordWrap()) ||
            (!label && !qobject_cast<QAbstractButton*>(control) && !qobject_cast<QComboBox*>(control)))
            continue;
        // A push button's hint includes the style's least width, which "..." need not fill.
        auto* button = qobject_cast<QPushButton*>(control);
        // The & marks the shortcut letter and is not drawn, so it is taken out before measuring; 4
        // pixels are added as a margin. Check boxes, radio buttons, labels and combo boxes are
        // held to their size hint, which also counts the parts drawn beside the text.
        const int needed = button ? control->fontMetrics().horizontalAdvance(button->text().remove('&')) + 4
                                  : control->sizeHint().width();
        EXPECT_GE(control->width(), needed) << language << " " << form.objectName().toStdString() << " "
                                            << control->objectName().toStdString();
    }
}

TEST_F(CaptionTest, NoCaptionOfTheDialogsIsCutInEitherLanguage)
{
    std::vector<FileEntry> entries;
    // Makes page100.htm to page126.htm; 27 entries give the count label two digits to fit.
    for (int i = 0; i < 27; ++i)
        entries.push_back(Entry("page" + std::to_string(100 + i) + ".htm"));
    start({StartupRequest::Kind::Open, writeProject(entries)});
    // German comes first because the window starts in English: this way both passes make a real
    // switch, and each dialog is measured after its captions were replaced.
    for (const int row : {1, 0}) {
        const std::string language = row == 0 ? "English" : "Deutsch";
        answers->then<LanguageDialog>([row](LanguageDialog& dialog) {
            dialog.languageList->setCurrentRow(row);
            dialog.okButton->click();
        });
        window->languageAction->trigger();
        answers->then<SettingsDialog>([&](SettingsDialog& dialog) {
            ExpectNothingCut(dialog, language);
            EXPECT_TRUE(dialog.entryCountLabel->text().endsWith(": 27"));
            // Each item is measured, not just the chosen one, so the longest entry has to fit the
            // box as well.
            for (QComboBox* box : {dialog.transportBox, dialog.verifyBox})
                for (int i = 0; i < box->count(); ++i)
                    EXPECT_GE(box->width(), QFontMetrics(box->font()).horizontalAdvance(box->itemText(i)))
                        << language << " " << box->itemText(i).toStdString();
            // Message 101 holds the items of the list in one text, divided by @, and the part
            // before the first @ is the first item. Without an @, find gives npos and substr takes
            // the whole message.
            EXPECT_EQ(dialog.transportBox->itemText(0).toStdString(),
                      message(language, 101).substr(0, message(language, 101).find('@')));
            EXPECT_EQ(dialog.sshKeyEdit->placeholderText().toStdString(), message(language, 103));
            dialog.reject();
        });
        window->settingsAction->trigger();
        // F8 works on the selection, so a row is selected before the key is pressed.
        selectRows({0});
        // The handler takes language by reference, which holds because the dialog is answered
        // before this pass of the loop ends.
        answers->then<StatusDialog>([&](StatusDialog& dialog) {
            ExpectNothingCut(dialog, language);
            dialog.reject();
        });
        press(Qt::Key_F8);
        EXPECT_TRUE(answers->allAnswered());
    }
}

// With two languages the valid rows are 0 and 1, so a stored 7 must fall back to row 0 instead of
// leaving the list without a current row.
TEST_F(CaptionTest, AChoiceOutOfRangeForTheListPreselectsTheFirstLanguage)
{
    start();
    // The file changed since start-up: its choice names no language of the list.
    WriteProfileString("language", "langSelected", "7", languageFolder + "/qvn.lng");
    answers->then<LanguageDialog>([](LanguageDialog& dialog) {
        EXPECT_EQ(dialog.languageList->currentRow(), 0);
        dialog.okButton->click();
    });
    window->languageAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    // OK writes the preselected row back, so the 7 is replaced and not merely passed over.
    EXPECT_EQ(ProfileFile::Load(languageFolder + "/qvn.lng").value("language", "langSelected", 64), "0");
    expectCaptionsOf("English");
}

TEST_F(CaptionTest, EscapeLeavesTheLanguageDialogWithoutAChoice)
{
    start();
    answers->then<LanguageDialog>([](LanguageDialog& dialog) {
        // Row 1 is chosen before Escape so that the test can fail: a dialog that stored the
        // current row on closing would leave 1 in the file.
        dialog.languageList->setCurrentRow(1);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    window->languageAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(ProfileFile::Load(languageFolder + "/qvn.lng").value("language", "langSelected", 64), "0");
    expectCaptionsOf("English");
}

TEST_F(CaptionTest, MiniHelpBreaksItsLinesAndAboutNamesMakerLicenceAndVersion)
{
    start();
    answers->then<QMessageBox>([this](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "Quorvane");
        EXPECT_EQ(box.icon(), QMessageBox::Information);
        // Messages are one line each in the file and use @ for a line break, so a@b is shown as
        // two lines. The box joins three messages with an empty line between them, and the last
        // one is expected just as the file has it.
        EXPECT_EQ(box.text().toStdString(), ReplaceAll(message("English", 38), "@", "\n") + "\n\n" +
                                                ReplaceAll(message("English", 81), "@", "\n") + "\n\n" +
                                                message("English", 166));
        box.button(QMessageBox::Ok)->click();
    });
    window->miniHelpAction->trigger();
    answers->then<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "Quorvane");
        const QStringList lines = box.text().split('\n');
        // Four lines mean exactly three line breaks in the text, so an empty line at the end would
        // count as a fifth.
        EXPECT_EQ(lines.size(), 4);
        EXPECT_TRUE(box.text().contains("the Quorvane developers"));
        EXPECT_TRUE(box.text().contains("licence"));
        EXPECT_TRUE(box.text().contains(QString::fromStdString(ProgramVersion())));
        box.button(QMessageBox::Ok)->click();
    });
    window->aboutAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
}

TEST_F(CaptionTest, TheMenusHoldEveryItemWithItsShortcutSeparatorAndStartState)
{
    // name, shortcut, enabled at start; "-" is a separator.
    const std::vector<std::vector<std::string>> expected = {
        {"meNew Ctrl+N 1", "meOpen Ctrl+O 1", "meRecent  1", "meSave Ctrl+S 0", "meSaveAs Ctrl+T 0", "-",
         "meSettings Ctrl+P 0", "meRules  0", "-", "meQuit Ctrl+Q 1"},
        {"meChStatus0 F8 1", "meChStatus1  1", "-", "meStatus0 F1 1", "meStatus1 F2 1", "meStatus2 F3 1",
         "meStatus3 F4 1", "-", "meSearch Ctrl+F 1", "meSearchAgain Ctrl+G 1"},
        {"meLog Ctrl+L 1", "meDetails Ctrl+D 1", "meShowExcluded  1", "-", "meDelLog  1"},
        {"meUpdate F5 1", "meUpload F6 1", "meUpdateAndUpload F7 1", "meWatch  1", "-", "meCompare  1"},
        {"meLanguage  1", "-", "meHelp  1", "meAbout  1"},
    };
    // Started without a project, which is why save, save as, settings and rules are expected to be
    // disabled.
    start();
    std::vector<std::vector<std::string>> menus;
    std::vector<std::string> names;
    for (QAction* top : window->menuBar()->actions()) {
        names.push_back(top->objectName().toStdString());
        std::vector<std::string> items;
        // Takes items in the order shown, so moving one fails the test as surely as losing it. An
        // item without a shortcut leaves two spaces between its name and its state, as in "meRules
        // 0".
        for (QAction* item : top->menu()->actions())
            items.push_back(item->isSeparator() ? "-"
                                                : item->objectName().toStdString() + " " +
                                                      item->shortcut().toString().toStdString() + " " +
                                                      (item->isEnabled() ? "1" : "0"));
        menus.push_back(items);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"meProject", "meEdit", "meView", "meFiles", "meNoClue"}));
    EXPECT_EQ(menus, expected);
}

} // namespace
} // namespace qvn::test
