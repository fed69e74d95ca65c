#pragma once

#include "app/elided_label.h"
#include "cli/command_line.h"
#include "lang/language_catalogue.h"
#include "platform/screen.h"
#include "project/project_events.h"
#include "project/workspace.h"
#include "publish/upload_plan.h"
#include "scan/update_summary.h"

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace qvn {

class AwayRun;
class BackgroundPreview;
class InputGuard;
class UploadMeter;
class WindowWatch;
class DetailsModel;
class ProjectListModel;
class SettingsDialog;
class LanguageDialog;
class StatusDialog;

// The whole user interface (object name fmMain), a menu bar over the list (liFiles) and the status
// line (laStatus); menus and items keep their object names. It owns the one open project, is the screen the
// core commands run on and draws what they report in its own model of the list.
class MainWindow : public QMainWindow, public Screen, public ProjectEvents {
    Q_OBJECT

  public:
    // languageFolder: where qvn.lng lies; empty means beside the executable.
    explicit MainWindow(std::string languageFolder = {});
    ~MainWindow() override;

    // The start-up steps, up to the handling of the request; then the window is ready.
    void StartUp(const StartupRequest& request);

    Workspace& workspace() { return ws_; }

    void applyLanguage();
    // The unsaved-changes question. false when the user cancelled, or chose to save and writing
    // failed: the caller then keeps the project instead of dropping it.
    bool AskToSave();
    void deleteLog();
    void searchFrom(const std::string& searchText, int startRow);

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
    bool askWarning(const std::string& title, const std::string& text) override;
    [[noreturn]] void quitProgram(int exitStatus) override;

    // ProjectEvents
    void tableReplaced(const FileTable& table) override;
    void entryChanged(std::int32_t index, const FileEntry& entry) override;
    void logLineWritten(const std::string& line) override;
    void logDeleted() override;
    void viewWanted(ProjectView view) override;
    void entryInProgress(std::int32_t index, std::int32_t count) override;
    void transferProgress(std::int64_t sent, std::int64_t total) override;

    QListView* listView = nullptr;
    // In the list's place while View > Details is on and the file list is shown.
    QTableView* detailsView = nullptr;
    // A line in the list's area that says how to begin, while no project is begun or opened.
    QLabel* beginHint = nullptr;
    ElidedLabel* statusLabel = nullptr;
    // Beside the status line while Update or an upload runs.
    QProgressBar* progressBar = nullptr;

    QMenu* projectMenu = nullptr;
    QAction* newAction = nullptr;
    QAction* openAction = nullptr;
    // The last projects opened, newest first, each with its path as its tooltip.
    QMenu* recentMenu = nullptr;
    QAction* saveAction = nullptr;
    QAction* saveAsAction = nullptr;
    QAction* settingsAction = nullptr;
    QAction* rulesAction = nullptr;
    QAction* quitAction = nullptr;
    QMenu* editMenu = nullptr;
    std::array<QAction*, 2> changeStatusActions{};
    std::array<QAction*, 4> setStatusActions{};
    QAction* searchAction = nullptr;
    QAction* searchAgainAction = nullptr;
    QMenu* viewMenu = nullptr;
    QAction* switchViewAction = nullptr;
    QAction* detailsAction = nullptr;
    // Checked while the list shows, below the entries, the paths the rules leave out of the site.
    QAction* showExcludedAction = nullptr;
    QAction* deleteLogAction = nullptr;
    QMenu* filesMenu = nullptr;
    QAction* updateAction = nullptr;
    QAction* uploadAction = nullptr;
    QAction* updateAndUploadAction = nullptr;
    // Checked while the window watches the local folder and uploads each burst of changes.
    QAction* watchAction = nullptr;
    QAction* compareAction = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* languageAction = nullptr;
    QAction* miniHelpAction = nullptr;
    QAction* aboutAction = nullptr;

    // Loaded with the window, hidden between uses, unloaded when it closes.
    std::unique_ptr<SettingsDialog> configDialog;
    std::unique_ptr<StatusDialog> statusDialog;
    std::unique_ptr<LanguageDialog> languageDialog;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    enum class SaveOutcome { Written, Cancelled, Failed };

    // Runs action holding the project's lock, which the unattended run takes too, after taking up
    // what another program saved meanwhile. Says why and does nothing when the lock is taken or
    // the user cancels; with busy, a lock another program holds is told there instead.
    bool withProjectLocked(const std::function<void()>& action, bool* busy = nullptr);
    // Reads the project again when another program wrote it since: silently when nothing here is
    // unsaved, else as the user chooses. false when the user cancelled.
    bool catchUpWithDisk();

    void createMenus();
    void createList();
    void measureLayout();
    // The window's size and place, kept per user between sessions of the desktop program.
    void restorePlace();
    void keepPlace();
    void enableProjectCommands(bool withSaveAs);
    // "*" before the title while a save would write something the project file does not hold.
    void showUnsavedMark();
    // The mark follows edits and runs a moment later, so that a run's many changes cost one look.
    void showUnsavedMarkSoon();
    QStringList projectFileFilters() const;

    // Project
    void newProject();
    void openProject();
    void readProjectFile(const std::string& path);
    // Project > Recent projects, kept per user as the window's place is.
    void fillRecentMenu();
    void openRecentProject(const std::string& path);
    void rememberRecentProject();
    SaveOutcome saveProject();
    SaveOutcome saveProjectAs();
    void editSettings();
    // Project > Rules: the project's exclude and protect patterns, with what they would do.
    void editRules();
    void quitCommand();
    // Edit
    void changeStatus(int index);
    void setStatusByKey(int index);
    void search();
    void searchAgain();
    // View, Files, ?
    void switchView();
    void runUpdate();
    void runUpload();
    void runUpdateAndUpload();
    // Files > Watch the folder, a first Update and upload, then one after each burst of changes.
    void watchToggled(bool on);
    void startWatch();
    // Ends the watch; the project is saved after each of its runs.
    void stopWatch();
    void tellWatch();
    void tellFallback();
    void runWatched();
    std::string watchedRun();
    bool saveWatchedRun();
    // Files > Compare with server: Update, the server's listing, what would change, applied on Apply.
    void compareWithServer();
    // Update, the comparison and its dialog in a run that holds the lock; true when applied.
    bool compareAndAsk();
    // Before the first upload of a project that never uploaded: offers the comparison when the
    // server's folder holds files; false when the user gave the upload up.
    bool offerAdoption();
    void chooseLanguage();
    void showMiniHelp();
    void showAbout();
    // listView
    void showCurrentLineNumber();
    void openCurrentLine();
    void jumpToLogLineEntry();
    // The two views; each names the other one on switchViewAction.
    void showLog();
    void showLogLines(std::vector<std::string> lines);
    void showFileList();
    // The details view, and the selection it shares with the list.
    void createDetailsView();
    void placeDetailsView();
    void showListOrDetails();
    void selectionToList();
    void currentToDetails();

    // Runs
    enum class Run { None, Update, Upload };
    // beforeUpdate: called on the run's thread with the project, before Update looks at the folder.
    UpdateSummary updateWithProgress(const std::function<void(const Workspace&)>& beforeUpdate = {});
    // The plan, then the upload; the status line's summary, none when the user gave it up.
    std::optional<std::string> uploadWithPlan();
    // heldBack: where given, how many files safe mode left on the server as changed there.
    std::string carryOutUpload(const UploadPlan& plan, std::size_t* heldBack = nullptr);
    std::vector<ServerConflict> planConflictsToAsk(const UploadPlan& plan);
    void beginProgress(Run run);
    void endProgress();
    // Runs work with the project on a thread of its own; the window draws and scrolls meanwhile.
    void runAway(const std::function<void(Workspace&)>& work);
    // Around each batch of what such a run reported: the list follows the run only while the
    // user leaves it where the run put it, and the progress is drawn once per batch.
    void beginBatch();
    void endBatch();
    bool rowInView(int row) const;
    void showRunProgress();
    void showUploadProgress();
    void placeStatusLine();
    void fitBeginHint();
    // The paths the rules exclude, worked out afresh for the list while View > Show excluded
    // paths is checked, or taken away; a run's end does it for a run.
    void refreshExcluded();
    void showLogLine(std::int64_t lineNumber);
    // Escape: during an upload, the question whether to stop it (No by default), so that Escape
    // pressed to close a menu stops nothing; elsewhere the stop request at once.
    void escapePressed();

    void setEntriesOfSelection(FileStatus status);
    bool rowContains(int row, const std::string& text) const;

    std::string languageFolder_;
    LanguageCatalogue language_;
    Workspace ws_;
    ProjectListModel* lines_ = nullptr;
    DetailsModel* details_ = nullptr;
    QSortFilterProxyModel* detailsOrder_ = nullptr;
    bool syncingSelection_ = false;
    bool showingLog_ = false;
    std::unique_ptr<InputGuard> inputGuard_;

    std::string captionSuffix_;
    std::string title_; // the title without the unsaved mark
    QTimer* unsavedMarkTimer_ = nullptr;
    std::string lastSearch_;
    // The layout measured at start-up, in pixels of the area below the menu bar.
    int statusWidthMargin_ = 0;
    int statusTopMargin_ = 0;
    int listWidthMargin_ = 0;
    int listHeightMargin_ = 0;
    bool layoutMeasured_ = false;

    Run activeRun_ = Run::None;
    std::unique_ptr<UploadMeter> meter_;
    AwayRun* away_ = nullptr; // the run that holds the project, while one does
    bool batching_ = false;
    std::vector<std::string> batchLogLines_; // the batch's, shown at its end all at once
    bool followRun_ = true;
    std::int32_t runEntry_ = -1;  // the entry the run works on, as last reported
    std::int32_t runEntries_ = 0; // of that many
    bool stopRequested_ = false;  // Escape answered Yes during this upload

    bool askingToStop_ = false;
    bool placeRestored_ = false; // a window never started neither reads nor keeps the place
    bool closeAsked_ = false;
    bool quitting_ = false;
    std::unique_ptr<WindowWatch> watch_;           // while Files > Watch the folder is checked
    BackgroundPreview* excludedPreview_ = nullptr; // works out what View > Show excluded paths lists
};

} // namespace qvn
