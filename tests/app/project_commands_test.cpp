/*
 * Plays the project commands New, Open, Save, Save As, settings and Quit through the real window,
 * with files in a temporary folder. Expected dialogs are queued as answers before the command that
 * opens them, and the title, the workspace and the files on disk are compared afterwards. The
 * tests follow unsaved changes from the edit through the mark in the title to the question and the
 * save. Others let a second workspace or a file lock play an unattended run on the same project,
 * or reopen the window from a stored place.
 */
#include "app/settings_dialog.h"
#include "cli/unattended_run.h"
#include "local/ignore_rules.h"
#include "platform/system_info.h"
#include "platform/window_place.h"
#include "project/project_file.h"
#include "project/project_lock.h"
#include "support/test_workspace.h"
#include "window_fixture.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

namespace qvn::test {
namespace {

// Adds the answers that several tests share. Each helper only queues an answer, except
// newProject(), which also presses the key, so the order of the calls must be the order in which
// the dialogs appear.
class ProjectCommandTest : public WindowTest {
  protected:
    // The title is an optional "*", the project's file name and this suffix. Without a project the
    // suffix stands alone.
    std::string suffix() const { return " - Quorvane (build " + ProgramVersion() + " ng)"; }
    std::string title() const { return window->windowTitle().toStdString(); }
    // The unsaved mark follows edits a moment later.
    bool titleBecomes(const std::string& expected) const
    {
        // Returns as soon as the title fits and gives up after two seconds. A title that already
        // fits returns at once, so this shows that a mark appears or goes, not that a title stays
        // as it is.
        return QTest::qWaitFor([&] { return title() == expected; }, 2000) || title() == expected;
    }

    // New, with the settings dialog left through OK on the temporary site folder.
    void newProject()
    {
        // The answer must be queued before the key press, because the press does not return until
        // the modal dialog has been closed.
        answers->then<SettingsDialog>([this](SettingsDialog& dialog) {
            dialog.localFolderEdit->setText(QString::fromStdString(dir.file("site")));
            dialog.okButton->click();
        });
        press(Qt::Key_N, Qt::ControlModifier);
    }

    // The next file dialog chooses path, or is cancelled when path is empty.
    void answerFileDialog(const std::string& path, const std::string& expectedTitle)
    {
        answers->then<QFileDialog>([path, expectedTitle](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle().toStdString(), expectedTitle);
            // Open and Save As both pass through here, so both have to offer the same two filters.
            EXPECT_EQ(dialog.nameFilters(), (QStringList{"Quorvane (*.qvn)", "All files (*)"}));
            if (path.empty()) {
                static_cast<QDialog&>(dialog).reject();
                return;
            }
            TypeFileName(dialog, path);
        });
    }

    void answerSaveQuestion(bool save)
    {
        // Only Yes and No are covered here. Tests that cancel the question queue their own answer.
        answers->then<QMessageBox>([save](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), "Quorvane");
            EXPECT_EQ(box.text(), "The project has unsaved changes. Do you want to save them?");
            box.button(save ? QMessageBox::Yes : QMessageBox::No)->click();
        });
    }

    std::vector<FileStatus> statusesOnDisk(const std::string& path)
    {
        // A workspace of its own reads the file, so the result shows what was saved and not what
        // the window holds in memory.
        TestWorkspace reader;
        reader.ws.settings.projectPath = path;
        EXPECT_TRUE(ReadProject(reader.ws));
        std::vector<FileStatus> statuses;
        // lastIndex is the index of the last entry and not a count, so the loop includes it. A
        // value below 0 gives an empty vector.
        for (std::int32_t i = 0; i <= reader.ws.table.lastIndex; ++i)
            statuses.push_back(reader.ws.table.entries[static_cast<std::size_t>(i)].status);
        return statuses;
    }
};

TEST_F(ProjectCommandTest, StartWithoutProjectLeavesSaveAndSettingsDisabled)
{
    start();
    EXPECT_EQ(title(), suffix());
    EXPECT_FALSE(window->saveAction->isEnabled());
    EXPECT_FALSE(window->saveAsAction->isEnabled());
    EXPECT_FALSE(window->settingsAction->isEnabled());
    EXPECT_EQ(window->statusLabel->text(), "fertig");
    EXPECT_TRUE(window->inputEnabled());
}

TEST_F(ProjectCommandTest, TheEmptyWindowSaysHowToBeginUntilAProjectIsBegun)
{
    start();
    ASSERT_TRUE(window->beginHint->isVisible());
    EXPECT_EQ(window->beginHint->text(),
              "No project is open. To begin, choose Project > New (Ctrl+N) for a new site, or Project > Open "
              "(Ctrl+O) for a saved project.");
    EXPECT_GE(window->beginHint->height(), window->beginHint->heightForWidth(window->beginHint->width()))
        << "the line is not cut";
    newProject();
    EXPECT_FALSE(window->beginHint->isVisible());
    const ProjectSettings& settings = window->workspace().settings;
    EXPECT_EQ(settings.transport, Transport::Ftps);
    EXPECT_TRUE(settings.temporaryNames);
    EXPECT_TRUE(settings.logUtf8) << "a new project's log is UTF-8";
    EXPECT_EQ(settings.excludePatterns, DefaultExcludePatterns())
        << "a new site keeps .git and backups at home";

    // The first window is destroyed before the second one starts. A project given at the start
    // must hide the hint just as New does.
    window.reset();
    startWithSample();
    EXPECT_FALSE(window->beginHint->isVisible());
}

TEST_F(ProjectCommandTest, NewShowsNoneOfTheOldProjectsLinesNorCountsItsEntries)
{
    startWithSample();
    press(Qt::Key_L, Qt::ControlModifier); // the log in front
    ASSERT_TRUE(window->showingLog());
    // The checks run inside the dialog, because the old lines and entries must be gone while the
    // settings are still open, not just after OK.
    answers->then<SettingsDialog>([this](SettingsDialog& dialog) {
        EXPECT_EQ(window->listCount(), 0);
        EXPECT_FALSE(window->showingLog());
        EXPECT_EQ(dialog.entryCountLabel->text(), "Entries in the project: 0");
        dialog.localFolderEdit->setText(QString::fromStdString(dir.file("site")));
        dialog.okButton->click();
    });
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->listCount(), 0);
    // The item offers the log again, so New has left the log view that was in front before.
    EXPECT_EQ(window->switchViewAction->text(), "File list -> &Log");
}

TEST_F(ProjectCommandTest, SaveAsOnANewProjectWritesTheFileWithTheDefaultExtension)
{
    start();
    newProject();
    EXPECT_EQ(title(), "*" + suffix()) << "a new project is not saved yet";
    EXPECT_TRUE(window->saveAction->isEnabled());
    EXPECT_TRUE(window->saveAsAction->isEnabled());
    EXPECT_TRUE(window->settingsAction->isEnabled());
    EXPECT_EQ(window->workspace().settings.localFolder, dir.file("site"));

    // Save on a project without a file asks for one; cancelling writes nothing.
    answerFileDialog("", "Save as...");
    press(Qt::Key_S, Qt::ControlModifier);
    // The cancelled dialog leaves both the mark and the empty path, so the project can still be
    // saved later.
    EXPECT_EQ(title(), "*" + suffix());
    EXPECT_TRUE(window->workspace().settings.projectPath.empty());

    answers->then<QFileDialog>([this](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.defaultSuffix(), "qvn");
        // The name is typed without an extension. The default suffix turns "mysite" into
        // "mysite.qvn", the path expected below.
        TypeFileName(dialog, dir.file("mysite"));
    });
    press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->workspace().settings.projectPath, dir.file("mysite.qvn"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("mysite.qvn")));
    // A new project rides out a host that hangs up and keeps its live site whole while it changes.
    const std::string saved = ReadWholeFile(dir.file("mysite.qvn"));
    // The line breaks on both sides make the search match a whole line, so "retries=30" would not
    // pass for "retries=3".
    EXPECT_NE(saved.find("\r\nretries=3\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\norder=live\r\n"), std::string::npos);
    EXPECT_EQ(title(), "mysite.qvn" + suffix());
    EXPECT_EQ(window->statusLabel->text(), "fertig");
    EXPECT_TRUE(window->workspace().projectClean);
}

TEST_F(ProjectCommandTest, SaveAsOverAnExistingFileAsksFirst)
{
    const std::string existing = dir.writeFile("old.qvn", "keep");
    start();
    newProject();
    // Three answers are needed: the file dialog chooses old.qvn, the question whether to replace
    // it gets No, and the file dialog, in front again, is rejected. Without the third,
    // ModalAnswers would report an unexpected dialog.
    answerFileDialog(existing, "Save as...");
    answers->then<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
    answers->then<QFileDialog>([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).reject(); });
    press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(ReadWholeFile(existing), "keep");
    EXPECT_TRUE(window->workspace().settings.projectPath.empty());
}

TEST_F(ProjectCommandTest, OpenShowsTheProjectAndTitlesTheWindowWithItsName)
{
    const std::string other =
        writeProject({Entry("one.htm"), Entry("two.htm", FileStatus::Modified)}, "other.qvn");
    startWithSample();
    EXPECT_EQ(title(), "site.qvn" + suffix());
    EXPECT_TRUE(window->saveAction->isEnabled());
    EXPECT_TRUE(window->settingsAction->isEnabled());
    EXPECT_FALSE(window->saveAsAction->isEnabled()) << "a project from the command line has no Save As yet";

    // A project just read has nothing unsaved, as its title shows: no question.
    answerFileDialog(other, "Open...");
    // A save question at this point would take the answer meant for the file dialog and fail as
    // the wrong kind of dialog.
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(title(), "other.qvn" + suffix());
    EXPECT_EQ(statusColumn(), "-M");
    EXPECT_TRUE(window->saveAsAction->isEnabled());
    EXPECT_EQ(window->statusLabel->text(), "fertig");
    EXPECT_TRUE(window->inputEnabled());

    // Cancelling Open must keep the project that is already loaded, with its title.
    answerFileDialog("", "Open...");
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(title(), "other.qvn" + suffix());
    EXPECT_EQ(window->statusLabel->text(), "fertig");
}

TEST_F(ProjectCommandTest, OpenWithUnsavedChangesOfANewProjectAsksThenSavesThenOpens)
{
    const std::string other = writeProject({Entry("one.htm")}, "other.qvn");
    start();
    newProject();
    // The flag is cleared by hand so that the question is sure to come, whatever New itself leaves
    // behind.
    window->workspace().projectClean = false;
    // The queue follows the command: Yes to the question, then a name for the project that has no
    // file yet, and only then the file to open.
    answerSaveQuestion(true);
    answerFileDialog(dir.file("fresh.qvn"), "Save as...");
    answerFileDialog(other, "Open...");
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_TRUE(std::filesystem::exists(dir.file("fresh.qvn")));
    EXPECT_EQ(title(), "other.qvn" + suffix());
}

TEST_F(ProjectCommandTest, TheTitleMarksWhatASaveWouldWrite)
{
    startWithSample();
    const std::string clean = "site.qvn" + suffix();
    EXPECT_EQ(title(), clean) << "a project just read holds nothing unsaved";

    // Setting a status back to what the file holds leaves nothing to save.
    selectRows({1});
    // Row 1 is Unchanged in the file. F3 makes it Modified and F2 sets it back, so the mark has to
    // compare with what was saved instead of noting that something was touched.
    press(Qt::Key_F3);
    EXPECT_TRUE(titleBecomes("*" + clean));
    press(Qt::Key_F2);
    EXPECT_TRUE(titleBecomes(clean));

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // Each step starts from a saved project, because the loop saves after every one. A mark seen
    // in a step therefore comes from that step alone.
    const std::vector<Step> steps{
        {"a status set by key",
         [this] {
             selectRows({1});
             press(Qt::Key_F3);
         }},
        {"a setting",
         [this] {
             answers->then<SettingsDialog>([](SettingsDialog& dialog) {
                 dialog.serverEdit->setText("ftp.example.org");
                 dialog.okButton->click();
             });
             window->settingsAction->trigger();
         }},
        {"an update that finds a new file",
         [this] {
             // The new file lies in the site folder but not in the project, so F5 adds an entry
             // and the project differs from its file.
             dir.writeFile("site/new.htm", "<p>");
             press(Qt::Key_F5);
         }},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_TRUE(titleBecomes("*" + clean)) << step.what;
        press(Qt::Key_S, Qt::ControlModifier);
        // The title is compared without waiting, since a save must take the mark away at once.
        EXPECT_EQ(title(), clean) << step.what;
    }

    // Cancelled settings change nothing.
    answers->then<SettingsDialog>([](SettingsDialog& dialog) {
        // The field is changed before the dialog is rejected, so a dialog that wrote edits
        // straight into the settings would be noticed.
        dialog.serverEdit->setText("elsewhere.example.org");
        dialog.reject();
    });
    window->settingsAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(title(), clean);
}

TEST_F(ProjectCommandTest, WhatTheTitleMarksQuitAndOpenAskAbout)
{
    startWithSample();
    const std::string clean = "site.qvn" + suffix();
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"a new password",
         [this] {
             answers->then<SettingsDialog>([](SettingsDialog& dialog) {
                 dialog.passwordEdit->setText("new secret");
                 dialog.okButton->click();
             });
             press(Qt::Key_P, Qt::ControlModifier);
         }},
        {"a status set by key",
         [this] {
             selectRows({1});
             press(Qt::Key_F3);
         }},
    };
    // Both steps go through the same round: a cancelled Quit, an Open given up at the file dialog,
    // then a save that makes the project clean for the next step.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(titleBecomes("*" + clean));
        // Ctrl+Q asks; Cancel keeps the window and its changes.
        answers->then<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); });
        press(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(answers->allAnswered());
        EXPECT_TRUE(window->isVisible());
        // Open asks too; No, then a cancelled file dialog, keeps them as well.
        answerSaveQuestion(false);
        answerFileDialog("", "Open...");
        press(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(answers->allAnswered());
        EXPECT_EQ(title(), "*" + clean);
        press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(title(), clean);
    }
    // The file is read back after both saves, so the password of the first step must also have
    // survived the second.
    TestWorkspace reader;
    reader.ws.settings.projectPath = dir.file("site.qvn");
    ASSERT_TRUE(ReadProject(reader.ws));
    EXPECT_EQ(reader.ws.settings.password, "new secret");

    // Nothing marked, nothing asked: Ctrl+Q closes at once.
    press(Qt::Key_Q, Qt::ControlModifier);
    // No answer is queued here, so a question would be reported as an unexpected dialog.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ProjectCommandTest, QuittingACleanProjectAsksNothing)
{
    start();
    window->quitAction->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->configDialog) << "the dialogs are unloaded with the window";
}

TEST_F(ProjectCommandTest, QuittingWithUnsavedChangesAndNoLeavesTheFileAsItWas)
{
    startWithSample();
    // The file is kept as text and compared whole at the end, so a save that changed anything in
    // it would be seen.
    const std::string before = ReadWholeFile(dir.file("site.qvn"));
    selectRows({1});
    press(Qt::Key_F3);
    answerSaveQuestion(false);
    window->quitAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ReadWholeFile(dir.file("site.qvn")), before);
}

TEST_F(ProjectCommandTest, ClosingWithUnsavedChangesAndYesSavesFirstAndAsksOnce)
{
    startWithSample();
    selectRows({1});
    press(Qt::Key_F3);
    answerSaveQuestion(true);
    window->close();
    // One answer is queued for two calls, so a second question would fail the test.
    window->close(); // a second close must not ask again
    EXPECT_FALSE(window->isVisible());
    // The sample reads "--MI-X" and F3 changed row 1, so the file must hold "-MMI-X".
    EXPECT_EQ(statusesOnDisk(dir.file("site.qvn")),
              (std::vector<FileStatus>{FileStatus::Unchanged, FileStatus::Modified, FileStatus::Modified,
                                       FileStatus::Ignore, FileStatus::Unchanged, FileStatus::Remove}));
}

TEST_F(ProjectCommandTest, YesOnAProjectWithoutAFileAsksForOneAndCancellingStillCloses)
{
    start();
    newProject();
    window->workspace().projectClean = false;
    answerSaveQuestion(true);
    // Giving up the file dialog does not stop the quit, unlike a write that fails, which keeps the
    // window open.
    answerFileDialog("", "Save as...");
    window->quitAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ProjectCommandTest, AFailedSaveOnClosingKeepsTheWindowOpen)
{
    startWithSample();
    selectRows({1});
    press(Qt::Key_F3);
    // A folder in place of the project file makes the write fail.
    std::filesystem::remove(dir.file("site.qvn"));
    std::filesystem::create_directory(dir.file("site.qvn"));
    answerSaveQuestion(true);
    window->close();
    EXPECT_TRUE(window->isVisible());
    // The flag must stay false, or a later close would drop the change without asking.
    EXPECT_FALSE(window->workspace().projectClean);
}

// What an unattended run does to the project at its end: it reads it, marks, and saves.
void SaveAsACronRunWould(const std::string& path, const std::string& name, FileStatus status)
{
    // The separate workspace shares nothing with the window except the file, so the window can
    // learn of the change only from the disk.
    TestWorkspace cron;
    cron.ws.settings.projectPath = path;
    ASSERT_TRUE(ReadProject(cron.ws));
    for (std::int32_t i = 0; i <= cron.ws.table.lastIndex; ++i) {
        // Entries are matched by their full name with the folder in it. If no name matches, the
        // project is written back with its statuses unchanged.
        if (cron.ws.table.entries[static_cast<std::size_t>(i)].fileName == name)
            cron.ws.table.entries[static_cast<std::size_t>(i)].status = status;
    }
    ASSERT_TRUE(WriteProject(cron.ws));
}

// Sample rows: docs, docs\a.htm, docs\b.htm (M), img (I), img\logo.gif, index.htm (X).
TEST_F(ProjectCommandTest, WhatACronRunSavedIsTakenUpSilentlyWhenNothingHereIsUnsaved)
{
    startWithSample();
    const std::string path = window->workspace().settings.projectPath;
    SaveAsACronRunWould(path, "docs\\b.htm", FileStatus::Unchanged);
    // The window has nothing of its own to save, so Ctrl+S takes in the file instead of writing
    // over it. Row 2 goes from M to "-", which turns "--MI-X" into "---I-X".
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(statusColumn(), "---I-X");
    EXPECT_EQ(statusesOnDisk(path)[2], FileStatus::Unchanged) << "the run's status is not put back";
}

TEST_F(ProjectCommandTest, UnsavedChangesBesideACronRunsSaveAskReloadOverwriteOrCancel)
{
    startWithSample();
    const std::string path = window->workspace().settings.projectPath;
    selectRows({1});
    press(Qt::Key_F3); // docs\a.htm becomes Modified here
    SaveAsACronRunWould(path, "docs\\b.htm", FileStatus::Unchanged);
    // The three rounds differ only in the button. It is found by its text without the "&" that
    // marks the shortcut letter.
    const auto answerDiskQuestion = [&](const char* button) {
        answers->then<QMessageBox>([button](QMessageBox& box) {
            EXPECT_NE(box.text().indexOf("was saved by another Quorvane"), -1);
            for (QAbstractButton* shown : box.buttons()) {
                if (shown->text().remove('&') == button)
                    shown->click();
            }
        });
    };

    answerDiskQuestion("Cancel");
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(statusesOnDisk(path)[1], FileStatus::Unchanged) << "cancelled: the file stays the run's";

    // The window's change is still pending after Cancel, so the same save asks again. Overwrite
    // writes the window's view: row 1 becomes Modified, and row 2 returns to Modified although the
    // run had cleared it.
    answerDiskQuestion("Overwrite");
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(statusesOnDisk(path)[1], FileStatus::Modified);
    EXPECT_EQ(statusesOnDisk(path)[2], FileStatus::Modified) << "the user chose to overwrite the run's";

    // Overwrite left nothing unsaved, so a new edit is needed for the question to come up again.
    selectRows({4});
    press(Qt::Key_F3);
    SaveAsACronRunWould(path, "docs\\b.htm", FileStatus::Unchanged);
    answerDiskQuestion("Reload");
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(answers->allAnswered());
    // Reload drops the edit in row 4. Row 1 stays M because the overwrite had written it, and row
    // 2 shows the "-" from the run's latest save.
    EXPECT_EQ(statusColumn(), "-M-I-X");
    EXPECT_EQ(statusesOnDisk(path)[2], FileStatus::Unchanged);
}

// The window and the unattended run share one lock, so neither writes beside the other.
TEST_F(ProjectCommandTest, WindowAndUnattendedRunNeverWriteTheProjectAtOnce)
{
    startWithSample();
    const std::string path = window->workspace().settings.projectPath;
    {
        // The lock lives until the end of this block. It must be released there, or the save
        // further down would be refused by this lock and not by the one under test.
        const ProjectLock windowSaving(path); // what the window holds for each run and save
        TestWorkspace cron;
        // The run's message is caught and thrown away to keep it out of the test output. Only the
        // return code counts.
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunUnattended(cron.ws, path), kRunProjectBusy);
        testing::internal::GetCapturedStderr();
    }
    selectRows({1});
    press(Qt::Key_F3);
    const std::string before = ReadWholeFile(path);
    // flock belongs to the open file description, so a separate open() conflicts with the window's
    // lock even within one process. LOCK_NB makes a lock that is already held fail the test
    // instead of hanging it.
    const int cronRun = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(cronRun, LOCK_EX | LOCK_NB), 0);
    // Save and update are both tried while the lock is held. Neither may touch the file, and the
    // edit in row 1 has to stay unsaved.
    press(Qt::Key_S, Qt::ControlModifier);
    press(Qt::Key_F5);
    close(cronRun);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_NE(window->statusLabel->text().indexOf("another Quorvane"), -1);
    EXPECT_FALSE(window->workspace().projectClean);
}

// What would stop every cron run of a project, or keep it from opening, is said in a box.
TEST_F(ProjectCommandTest, OpeningSaysWhatItCannotReadAndOpensNoDamagedFile)
{
    const std::string capped = writeProject({Entry("one.htm")}, "capped.qvn");
    std::string text = ReadWholeFile(capped);
    // The value starts like a number but is not one. The project must still open, with the box
    // quoting the whole "maxremove=5x".
    text.insert(text.find("[files]"), "maxremove=5x\r\n");
    dir.writeFile("capped.qvn", text);
    // The text is cut three characters into "count=", so the file ends in the middle of a key.
    const std::string cut = dir.writeFile("cut.qvn", text.substr(0, text.find("count=") + 3));
    startWithSample();
    struct Case {
        const std::string& path;
        const char* told;
        const char* titleHas;
    };
    for (const Case& c : {Case{capped, "maxremove=5x", "capped.qvn"}, Case{cut, "damaged", "Quorvane"}}) {
        SCOPED_TRACE(c.told);
        answerFileDialog(c.path, "Open...");
        // The answer runs while Ctrl+O is still being handled, so it can fill this local by
        // reference before the checks read it.
        std::string said;
        answers->then<QMessageBox>([&](QMessageBox& box) {
            said = box.text().toStdString();
            box.button(QMessageBox::Ok)->click();
        });
        press(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(answers->allAnswered());
        EXPECT_NE(said.find(c.told), std::string::npos) << said;
        EXPECT_NE(title().find(c.titleHas), std::string::npos) << title();
    }
    EXPECT_EQ(title().find("cut.qvn"), std::string::npos) << title();
    // capped.qvn with its entry was open just before, so a count of 0 also shows that the old
    // project did not stay behind.
    EXPECT_EQ(window->workspace().table.count(), 0) << "nothing of the damaged file was opened";
}

TEST_F(ProjectCommandTest, CancelInTheSaveQuestionKeepsTheWindowAndTheProject)
{
    startWithSample();
    selectRows({1});
    press(Qt::Key_F3);
    // Escape must do the same as the Cancel button. The change is never saved, so the second round
    // gets the question again.
    for (const bool byEscape : {false, true}) {
        answers->then<QMessageBox>([byEscape](QMessageBox& box) {
            ASSERT_TRUE(box.button(QMessageBox::Cancel));
            if (byEscape)
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                box.button(QMessageBox::Cancel)->click();
        });
        window->quitAction->trigger();
        EXPECT_TRUE(answers->allAnswered());
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->workspace().projectClean);
    }
    // The queue holds just this answer, so a file dialog opened after Cancel would fail the test.
    answers->then<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); });
    window->openAction->trigger(); // no file dialog follows a cancelled question
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->listLine(1), "-M docs\\a.htm");
}

TEST_F(ProjectCommandTest, SaveAsMovesTheLogBesideTheNewFileAtOnce)
{
    start();
    // The project is opened through the dialog because Save As is disabled for one given at the
    // start.
    answerFileDialog(writeProject(SampleEntries()), "Open...");
    window->openAction->trigger();
    answerFileDialog(dir.file("copy.qvn"), "Save as...");
    window->saveAsAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->workspace().settings.logPath, dir.file("copy.log"));
    // The update has to write to the new place: copy.log begins with its first line, so nothing
    // was carried over from the old log.
    press(Qt::Key_F5);
    EXPECT_TRUE(ReadWholeFile(dir.file("copy.log")).starts_with("update start "));
}

TEST_F(ProjectCommandTest, AProjectPathThatDoesNotExistIsToldAndOpensEmpty)
{
    const std::string missing = dir.file("mistyped.qvn");
    // The box comes up while start() is still running, so its answer is queued first.
    answers->then<QMessageBox>([&](QMessageBox& box) {
        EXPECT_EQ(box.text().toStdString(), "The project file " + missing + " does not exist.");
        box.button(QMessageBox::Ok)->click();
    });
    start({StartupRequest::Kind::Open, missing});
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(window->listCount(), 0);
}

// A place kept at a scale factor of 1 on a large screen, read back where the screen is smaller.
TEST_F(ProjectCommandTest, AKeptPlaceLargerThanTheScreenIsKeptWithinIt)
{
    start();
    const QRect room = window->screen()->availableGeometry();
    // Closing stores the window's own place, so the window is closed before the test writes one.
    // Otherwise the stored place would be replaced.
    window->close();
    // The first place is twice the size of the screen. The second has the size of the screen but
    // begins 20 pixels from its right and bottom edges, so it must be moved as well as fitted.
    for (const QRect& kept : {QRect(room.left() + 40, room.top() + 30, room.width() * 2, room.height() * 2),
                              QRect(room.right() - 20, room.bottom() - 20, room.width(), room.height())}) {
        ASSERT_TRUE(WriteWindowPlace({kept.x(), kept.y(), kept.width(), kept.height(), false}));
        start();
        const QRect shown = window->geometry();
        EXPECT_LE(shown.width(), room.width());
        EXPECT_LE(shown.height(), room.height());
        EXPECT_GE(shown.left(), room.left());
        EXPECT_GE(shown.top(), room.top());
        window->close();
    }
}

TEST_F(ProjectCommandTest, TheWindowReopensWhereItWasClosed)
{
    start();
    // The window is made larger, not smaller, because it does not go below its start-up size. The
    // new size also differs from the default, so a window that ignored the stored place would be
    // noticed.
    window->setGeometry(140, 90, window->width() + 120, window->height() + 60);
    const QRect closedAt = window->geometry();
    window->close();
    start();
    EXPECT_EQ(window->geometry().size(), closedAt.size());
    EXPECT_EQ(window->geometry().topLeft(), closedAt.topLeft());
}

} // namespace
} // namespace qvn::test
