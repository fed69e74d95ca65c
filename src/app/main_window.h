#pragma once

#include "cli/command_line.h"
#include "lang/language_catalogue.h"
#include "platform/screen.h"
#include "project/project_events.h"
#include "project/workspace.h"

#include <QMainWindow>
#include <array>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QListView;
class QMenu;

namespace qvn {

class InputGuard;
class ProjectListModel;
class fmConfig;
class fmLanguage;
class fmStatus;

// fmMain: the whole user interface, a menu bar over the list liFiles and the status line
// laStatus. It owns the one open project, is the screen the core commands run on and draws what
// they report in its own model of the list.
class fmMain : public QMainWindow, public Screen, public ProjectEvents {
    Q_OBJECT

  public:
    // languageFolder: where qvn.lng lies; empty means beside the executable.
    explicit fmMain(std::string languageFolder = {});
    ~fmMain() override;

    // The start-up steps, up to the handling of the request. Returns the exit status when the
    // request was an unattended run, which ends the program; otherwise the window is ready.
    std::optional<int> StartUp(const StartupRequest& request);

    Workspace& workspace() { return ws_; }

    void AppReadLanguage();
    // The unsaved-changes question. false only when the user chose to save and writing failed,
    // so the caller keeps the project instead of dropping it.
    bool AskToSave();
    void meDelLog_Click();
    void meSearch_helper(const std::string& sSearch, int iStart);

    // true while the list shows the log, false while it shows the file list.
    bool showingLog() const { return showingLog_; }
    // The list as it is shown; rows are 0-based, the current row is -1 when there is none.
    int listCount() const;
    std::string listLine(int row) const;
    int listCurrentRow() const;
    void listSetCurrentRow(int row);
    // Sets the horizontal scroll range from the widest line.
    void listFitWidth();

    // Screen
    void setStatusText(const std::string& text) override;
    void processMessages() override;
    using QMainWindow::setWindowTitle;
    void setWindowTitle(const std::string& title) override;
    void setInputEnabled(bool enabled) override;
    bool inputEnabled() const override;
    void showMessage(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool askYesNo(const std::string& title, const std::string& text) override;
    [[noreturn]] void quitProgram(int exitStatus) override;

    // ProjectEvents
    void tableReplaced(const FileTable& table) override;
    void entryChanged(std::int32_t index, const FileEntry& entry) override;
    void logLineWritten(const std::string& line) override;
    void logDeleted() override;
    void viewWanted(ProjectView view) override;
    void entryInProgress(std::int32_t index, std::int32_t count) override;

    QListView* liFiles = nullptr;
    QLabel* laStatus = nullptr;

    QMenu* meProject = nullptr;
    QAction* meNew = nullptr;
    QAction* meOpen = nullptr;
    QAction* meSave = nullptr;
    QAction* meSaveAs = nullptr;
    QAction* meSettings = nullptr;
    QAction* meQuit = nullptr;
    QMenu* meEdit = nullptr;
    std::array<QAction*, 2> meChStatus{};
    std::array<QAction*, 4> meStatus{};
    QAction* meSearch = nullptr;
    QAction* meSearchAgain = nullptr;
    QMenu* meView = nullptr;
    QAction* meLog = nullptr;
    QAction* meDelLog = nullptr;
    QMenu* meFiles = nullptr;
    QAction* meUpdate = nullptr;
    QAction* meUpload = nullptr;
    QAction* meUpdateAndUpload = nullptr;
    QMenu* meNoClue = nullptr;
    QAction* meLanguage = nullptr;
    QAction* meHelp = nullptr;
    QAction* meAbout = nullptr;

    // Loaded with the window, hidden between uses, unloaded when it closes.
    std::unique_ptr<fmConfig> configDialog;
    std::unique_ptr<fmStatus> statusDialog;
    std::unique_ptr<fmLanguage> languageDialog;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    enum class SaveOutcome { Written, Cancelled, Failed };

    void createMenus();
    void createList();
    void measureLayout();
    void enableProjectCommands(bool withSaveAs);
    QStringList projectFileFilters() const;

    // Project
    void meNew_Click();
    void meOpen_Click();
    SaveOutcome meSave_Click();
    SaveOutcome meSaveAs_Click();
    void meSettings_Click();
    void meQuit_Click();
    // Edit
    void meChStatus_Click(int index);
    void meStatus_Click(int index);
    void meSearch_Click();
    void meSearchAgain_Click();
    // View, Files, ?
    void meLog_Click();
    void meUpdate_Click();
    void meUpload_Click();
    void meUpdateAndUpload_Click();
    void meLanguage_Click();
    void meHelp_Click();
    void meAbout_Click();
    // liFiles
    void liFiles_Click();
    void liFiles_DblClick();
    void jumpToLogLineEntry();
    // The two views; each names the other one on meLog.
    void showLog();
    void showFileList();

    void setEntriesOfSelection(FileStatus status);
    bool rowContains(int row, const std::string& text) const;

    std::string languageFolder_;
    LanguageCatalogue language_;
    Workspace ws_;
    ProjectListModel* lines_ = nullptr;
    bool showingLog_ = false;
    std::unique_ptr<InputGuard> inputGuard_;

    std::string captionSuffix_;
    std::string sLastSearch;
    // The layout measured at start-up, in pixels of the area below the menu bar.
    int statusWidthMargin_ = 0;
    int statusTopMargin_ = 0;
    int listWidthMargin_ = 0;
    int listHeightMargin_ = 0;
    bool layoutMeasured_ = false;

    bool closeAsked_ = false;
    bool quitting_ = false;
};

} // namespace qvn
