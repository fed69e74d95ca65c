// The project commands of fmMain: New, Open, Save, Save As, Settings, Quit.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/shell_dialogs.h"
#include "platform/path_names.h"
#include "platform/string_list.h"
#include "project/project_file.h"

#include <QAction>
#include <QApplication>

namespace qvn {

QStringList fmMain::projectFileFilters() const
{
    // "*" rather than "*.*": here a name without a dot is a file as well.
    return {"Quorvane (*.qvn)",
            QString::fromStdString(language_.LanguageText(Message::AllFilesFilter)) + " (*)"};
}

bool fmMain::AskToSave()
{
    if (ws_.projectClean)
        return true;
    if (!askYesNo("Quorvane", language_.LanguageText(Message::AskToSave)))
        return true;
    return meSave_Click() != SaveOutcome::Failed;
}

void fmMain::meNew_Click()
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
    configDialog->exec();
    show();
    raise();
    activateWindow();
    enableProjectCommands(true);
    ClearTable(ws_.table);
    tableReplaced(ws_.table); // no line may refer to an entry that is gone
    setInputEnabled(true);
}

void fmMain::meOpen_Click()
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

fmMain::SaveOutcome fmMain::meSave_Click()
{
    if (ws_.settings.projectPath.empty())
        return meSaveAs_Click();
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

fmMain::SaveOutcome fmMain::meSaveAs_Click()
{
    const std::string path = SaveFileDialog(
        this, projectFileFilters(), ReplaceAll(language_.LanguageText(Message::SaveAsCommand), "&", ""),
        language_.LanguageText(Message::DefaultFileName));
    if (path.size() <= 1)
        return SaveOutcome::Cancelled;
    ws_.settings.projectPath = path;
    return meSave_Click();
}

void fmMain::meSettings_Click()
{
    configDialog->exec();
}

void fmMain::meQuit_Click()
{
    if (close())
        QApplication::quit();
}

} // namespace qvn
