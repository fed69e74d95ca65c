// The project commands of MainWindow: New, Open, Save, Save As, Settings, Quit.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/shell_dialogs.h"
#include "platform/path_names.h"
#include "platform/string_list.h"
#include "project/project_file.h"

#include <QAction>
#include <QApplication>

namespace qvn {

QStringList MainWindow::projectFileFilters() const
{
    // "*" rather than "*.*": here a name without a dot is a file as well.
    return {"Quorvane (*.qvn)",
            QString::fromStdString(language_.LanguageText(Message::AllFilesFilter)) + " (*)"};
}

bool MainWindow::AskToSave()
{
    if (ws_.projectClean)
        return true;
    if (!askYesNo("Quorvane", language_.LanguageText(Message::AskToSave)))
        return true;
    return saveProject() != SaveOutcome::Failed;
}

void MainWindow::newProject()
{
    setInputEnabled(false);
    if (!AskToSave()) {
        setInputEnabled(true);
        return;
    }
    setWindowTitle(captionSuffix_);
    ProjectSettings& settings = ws_.settings;
    const bool toLowerCase = settings.toLowerCase;
    settings = ProjectSettings();
    settings.toLowerCase = toLowerCase;
    settings.transport = Transport::Ftps; // a new project never sends its password in clear unasked
    settings.temporaryNames = true; // a new site gets live files replaced whole
    configDialog->exec();
    show();
    raise();
    activateWindow();
    enableProjectCommands(true);
    ClearTable(ws_.table);
    tableReplaced(ws_.table); // no line may refer to an entry that is gone
    setInputEnabled(true);
}

void MainWindow::openProject()
{
    if (!AskToSave())
        return;
    setInputEnabled(false);
    const std::string path = OpenFileDialog(
        this, projectFileFilters(), ReplaceAll(language_.LanguageText(Message::OpenCommand), "&", ""));
    if (!path.empty()) {
        ws_.settings.projectPath = path;
        enableProjectCommands(true);
        ReadProject(ws_);
    }
    ws_.status.ShowStatus("fertig");
    setInputEnabled(true);
    listFitWidth();
}

MainWindow::SaveOutcome MainWindow::saveProject()
{
    if (ws_.settings.projectPath.empty())
        return saveProjectAs();
    const bool wasEnabled = inputEnabled();
    setInputEnabled(false);
    const bool written = WriteProject(ws_);
    setInputEnabled(wasEnabled);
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
    ws_.settings.projectPath = path;
    return saveProject();
}

void MainWindow::editSettings()
{
    configDialog->exec();
}

void MainWindow::quitCommand()
{
    if (close())
        QApplication::quit();
}

} // namespace qvn
