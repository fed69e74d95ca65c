// The settings for flaky hosts in the settings dialog: shown as the project holds them, stored on
// OK, a mode that means nothing refused with the typed text kept; a project that never had them
// saves as it was.
#include "app/settings_dialog.h"
#include "project/project_file.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace qvn::test {
namespace {

using HostSettingsTest = WindowTest;

// The project file without its password line, which a save seals anew each time.
std::string WithoutPassword(std::string text)
{
    const std::size_t at = text.find("password=");
    if (at != std::string::npos)
        text.erase(at, text.find("\r\n", at) + 2 - at);
    return text;
}

TEST_F(HostSettingsTest, AnOldProjectSavesAsItWasAndTheSetKeysAreWritten)
{
    startWithSample();
    const std::string path = window->workspace().settings.projectPath;
    const std::string before = WithoutPassword(ReadWholeFile(path));
    answers->then<SettingsDialog>([](SettingsDialog& dialog) {
        EXPECT_EQ(dialog.retriesBox->value(), 0);
        EXPECT_EQ(dialog.orderBox->currentIndex(), 0);
        EXPECT_TRUE(dialog.fileModeEdit->text().isEmpty());
        EXPECT_FALSE(dialog.keepTimesBox->isChecked());
        EXPECT_EQ(dialog.rateLimitBox->value(), 0);
        dialog.okButton->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(WithoutPassword(ReadWholeFile(path)), before) << "no key the user did not set";

    answers->then<SettingsDialog>([this](SettingsDialog& dialog) {
        dialog.retriesBox->setValue(3);
        dialog.orderBox->setCurrentIndex(1);
        dialog.fileModeEdit->setText("0644x");
        dialog.folderModeEdit->setText("local");
        dialog.keepTimesBox->setChecked(true);
        dialog.rateLimitBox->setValue(512);
        answers->then<QMessageBox>([](QMessageBox& box) {
            EXPECT_EQ(box.text(),
                      "0644x is no mode. Type an octal mode such as 644 or 0755, local for the local "
                      "file's own, or nothing for the server's.");
            box.button(QMessageBox::Ok)->click();
        });
        dialog.okButton->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.fileModeEdit->text(), "0644x");
        dialog.fileModeEdit->setText("644");
        dialog.okButton->click();
    });
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    press(Qt::Key_S, Qt::ControlModifier);
    const std::string after = ReadWholeFile(path);
    for (const char* key : {"retries=3\r\n", "order=live\r\n", "filemode=644\r\n", "foldermode=local\r\n",
                            "keeptimes=1\r\n", "ratelimit=512\r\n"})
        EXPECT_NE(after.find(key), std::string::npos) << key;
}

} // namespace
} // namespace qvn::test
