// The project commands of MainWindow: New, Open, Save, Save As, Settings, Rules, Quit.
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/rules_dialog.h"
#include "app/settings_dialog.h"
#include "app/shell_dialogs.h"
#include "local/ignore_rules.h"
#include "platform/file_ops.h"
#include "platform/path_names.h"
#include "platform/string_list.h"
#include "platform/system_info.h"
#include "project/project_file.h"
#include "project/project_lock.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <cstring>

namespace qvn {

QStringList MainWindow::projectFileFilters() const
{
    // "*" rather than "*.*": here a name without a dot is a file as well.
    return {"Quorvane (*.qvn)",
            QString::fromStdString(language_.LanguageText(Message::AllFilesFilter)) + " (*)"};
}

bool MainWindow::AskToSave()
{
    // The same test as the title's "*": a change the title shows is never dropped unasked.
    if (!HasUnsavedChanges(ws_))
        return true;
    switch (
        AskSaveBox(isVisible() ? this : nullptr, "Quorvane", language_.LanguageText(Message::AskToSave))) {
    case SaveAnswer::Discard:
        return true;
    case SaveAnswer::Cancel:
        return false;
    case SaveAnswer::Save:
        break;
    }
    return saveProject() != SaveOutcome::Failed;
}

void MainWindow::newProject()
{
    setInputEnabled(false);
    if (!AskToSave()) {
        setInputEnabled(true);
        return;
    }
    const std::string previousTitle = title_;
    const ProjectSettings previous = ws_.settings;
    const ProjectOnDisk previousOnDisk = ws_.onDisk;
    FileTable previousTable = std::move(ws_.table);
    ws_.onDisk = {}; // the new project has no file yet
    // Neither the dialog's count nor the list behind it shows the old project's entries.
    ClearTable(ws_.table);
    tableReplaced(ws_.table);
    showFileList();
    setWindowTitle(captionSuffix_);
    ProjectSettings& settings = ws_.settings;
    const bool toLowerCase = settings.toLowerCase;
    settings = ProjectSettings();
    settings.toLowerCase = toLowerCase;
    settings.transport = Transport::Ftps;   // a new project never sends its password in clear unasked
    settings.temporaryNames = true;         // a new site gets live files replaced whole
    settings.retries = 3;                   // a host that hangs up now and then costs no run
    settings.order = UploadOrder::LiveSite; // no page links to a file that is not there yet
    settings.logUtf8 = true;                // and a log every reader shows as it is
    settings.safeMode = true;               // and no change made on the server lost unasked
    settings.excludePatterns = DefaultExcludePatterns(); // no .git or editor backup on the server
    const bool begun = configDialog->exec() == QDialog::Accepted;
    show();
    raise();
    activateWindow();
    if (!begun) {
        // New by mistake: the open project stays as it was.
        ws_.settings = previous;
        ws_.onDisk = previousOnDisk;
        ws_.table = std::move(previousTable);
        tableReplaced(ws_.table);
        setWindowTitle(previousTitle);
        setInputEnabled(true);
        return;
    }
    stopWatch();
    enableProjectCommands(true);
    showUnsavedMark();
    setInputEnabled(true);
    offerAdoption(); // a site that is on the server already is compared before anything is sent
}

void MainWindow::openProject()
{
    if (!AskToSave())
        return;
    setInputEnabled(false);
    const std::string path = OpenFileDialog(
        this, projectFileFilters(), ReplaceAll(language_.LanguageText(Message::OpenCommand), "&", ""));
    if (!path.empty())
        readProjectFile(path);
    ws_.status.ShowStatus("fertig");
    setInputEnabled(true);
    listFitWidth();
}

void MainWindow::readProjectFile(const std::string& path)
{
    stopWatch();
    ws_.settings.projectPath = path;
    enableProjectCommands(true);
    ReadProject(ws_);
    rememberRecentProject();
    // The status line would soon be overwritten; what stops every cron run must be seen.
    for (const Workspace::SettingNote& note : ws_.settingNotes)
        if (note.stopsUnattendedRuns)
            showMessage("Quorvane", note.text, MessageIcon::Exclamation);
}

bool MainWindow::catchUpWithDisk()
{
    // A file that is gone, or is no file any more, has nothing to take up; the save says what fails.
    if (!ProjectChangedOnDisk(ws_) || !FileExists(ws_.settings.projectPath))
        return true;
    if (!HasUnsavedChanges(ws_)) {
        ReadProject(ws_);
        return true;
    }
    const DiskChoice choice = AskReloadOverwriteCancelBox(
        isVisible() ? this : nullptr, "Quorvane",
        "The project " + ws_.settings.projectPath +
            " was saved by another Quorvane (an unattended run, perhaps) since this window read it, and "
            "this window has changes of its own.\r\rReload: take the file as it is now; the changes made "
            "here are lost.\rOverwrite: keep the changes made here; the other program's are lost at the "
            "next save.\rCancel: do nothing now.");
    if (choice == DiskChoice::Cancel)
        return false;
    if (choice == DiskChoice::Reload)
        ReadProject(ws_);
    else
        AcceptProjectOnDisk(ws_);
    return true;
}

bool MainWindow::withProjectLocked(const std::function<void()>& action, bool* busy)
{
    if (ws_.settings.projectPath.empty()) {
        action();
        return true;
    }
    const ProjectLock lock(ws_.settings.projectPath);
    if (!lock.held()) {
        if (busy && lock.heldByOther()) {
            *busy = true;
            return false;
        }
        ws_.status.ShowStatus(
            "The project " + ws_.settings.projectPath +
            (lock.heldByOther() ? " is being run or saved by another Quorvane right now"
                                : " cannot be locked (" + std::string(SystemErrorText(lock.error())) + ")") +
            "; nothing was done. Try again in a moment.");
        return false;
    }
    if (!catchUpWithDisk())
        return false;
    action();
    return true;
}

MainWindow::SaveOutcome MainWindow::saveProject()
{
    if (ws_.settings.projectPath.empty())
        return saveProjectAs();
    const bool wasEnabled = inputEnabled();
    setInputEnabled(false);
    bool written = false;
    const bool done = withProjectLocked([&] { written = WriteProject(ws_); });
    setInputEnabled(wasEnabled);
    if (!done)
        return SaveOutcome::Failed; // busy elsewhere or cancelled: the project stays open here
    setWindowTitle(FileNamePart(ws_.settings.projectPath) + captionSuffix_);
    if (!written)
        return SaveOutcome::Failed; // the status line keeps the reason
    ws_.status.ShowStatus("fertig");
    return SaveOutcome::Written;
}

MainWindow::SaveOutcome MainWindow::saveProjectAs()
{
    const std::string path = SaveFileDialog(
        this, projectFileFilters(), ReplaceAll(language_.LanguageText(Message::SaveAsCommand), "&", ""),
        language_.LanguageText(Message::DefaultFileName));
    if (path.size() <= 1)
        return SaveOutcome::Cancelled;
    SetProjectFile(ws_, path);
    AcceptProjectOnDisk(ws_); // the file dialog has asked whether to replace what is there
    const SaveOutcome outcome = saveProject();
    if (outcome == SaveOutcome::Written)
        rememberRecentProject();
    return outcome;
}

void MainWindow::editSettings()
{
    configDialog->exec();
    showUnsavedMark();
    refreshExcluded();
}

void MainWindow::editRules()
{
    RulesDialog dialog(this, ws_, language_);
    dialog.exec();
    showUnsavedMark();
    refreshExcluded();
}

void MainWindow::showUnsavedMark()
{
    unsavedMarkTimer_->stop();
    if (away_)
        return; // the project is with the run, whose end shows the mark
    const bool unsaved = HasUnsavedChanges(ws_);
    QMainWindow::setWindowTitle(QString::fromStdString((unsaved ? "*" : "") + title_));
}

void MainWindow::showUnsavedMarkSoon()
{
    if (!unsavedMarkTimer_->isActive())
        unsavedMarkTimer_->start();
}

void MainWindow::quitCommand()
{
    if (close())
        QApplication::quit();
}

} // namespace qvn
