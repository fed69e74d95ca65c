/*
 * Builds the main window, starts it up, fits its parts to its size and gives the core commands
 * their screen. The constructor makes the widgets and the input guard; StartUp must follow, since
 * it opens the language, measures the layout, restores the window's place and carries out the
 * request. The margins measured there are what resizeEvent and placeStatusLine work from later,
 * and until then both leave the widgets alone. Closing goes through closeEvent, which may refuse
 * unless quitProgram has set quitting_.
 */
#include "app/main_window.h"

#include "app/elided_label.h"
#include "app/input_guard.h"
#include "app/language_dialog.h"
#include "app/log_lines.h"
#include "app/message_boxes.h"
#include "app/project_list_model.h"
#include "app/settings_dialog.h"
#include "app/status_dialog.h"
#include "app/twips.h"
#include "app/window_watch.h"
#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "platform/window_place.h"
#include "project/project_file.h"
#include "publish/run_progress.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace qvn {

namespace {

// The menu owns the returned action. Without a shortcut argument the key sequence is empty and the
// item has none.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& shortcut = {})
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    item->setShortcut(shortcut);
    return item;
}

QMenu* AddMenu(QMenuBar* bar, const char* name, const char* caption)
{
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(name);
    // The menu and the action that stands for it in the bar are two objects, so both get the name.
    menu->menuAction()->setObjectName(name);
    return menu;
}

// "Courier New" where it is installed, otherwise the fixed-pitch font the desktop asks for.
QFont ListFont()
{
    if (QFontDatabase::families().contains("Courier New")) {
        QFont font("Courier New");
        // The size is a fraction of a point, which only the floating-point setter can take.
        font.setPointSizeF(8.25);
        return font;
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

bool IsPrintableAscii(const std::string& text)
{
    // Bytes of a multi-byte UTF-8 character fail whether char is signed (they are negative) or
    // unsigned (they are above 0x7e). An empty text passes.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

} // namespace

// language_ is declared before ws_ in the class, so it is already constructed when ws_ receives
// it; swapping the two members would break that.
MainWindow::MainWindow(std::string languageFolder)
    : languageFolder_(std::move(languageFolder)), language_(*this), ws_(*this, *this, language_)
{
    setObjectName("fmMain");
    // Set first: the dialogs made below take the main window's icon.
    setWindowIcon(QIcon(":/icons/io.github.quorvane.Quorvane.svg"));
    auto* area = new QWidget(this);
    setCentralWidget(area);
    createMenus();
    createList();
    createDetailsView();
    statusLabel = new ElidedLabel(area);
    statusLabel->setObjectName("laStatus");
    statusLabel->setGeometry(TwipsRect(60, 5340, 8715, 255));
    progressBar = new QProgressBar(area);
    progressBar->setObjectName("progressBar");
    progressBar->setRange(0, 1000);
    progressBar->setTextVisible(true);
    QFont barFont = progressBar->font();
    barFont.setPointSizeF(barFont.pointSizeF() * 0.85); // the bar's text tells files, bytes, speed and time
    progressBar->setFont(barFont);
    progressBar->hide();
    unsavedMarkTimer_ = new QTimer(this);
    // A single shot fires once per start, and starting a running timer again begins its 200 ms
    // anew.
    unsavedMarkTimer_->setSingleShot(true);
    unsavedMarkTimer_->setInterval(200);
    connect(unsavedMarkTimer_, &QTimer::timeout, this, [this] { showUnsavedMark(); });

    move(Pixels(1275), Pixels(2370));
    // The 5610 twips cover only the area below the menu bar, so the bar's own height is added.
    resize(Pixels(8835), Pixels(5610) + menuBar()->sizeHint().height());

    // setInputEnabled and inputEnabled use the guard without a null check, so it has to exist
    // before StartUp makes its first call to them.
    inputGuard_ = std::make_unique<InputGuard>(*this, [this] { escapePressed(); });
    inputGuard_->letScroll(listView);
    configDialog = std::make_unique<SettingsDialog>(*this, ws_);
    statusDialog = std::make_unique<StatusDialog>(*this);
}

// Defined here and not in the header, because the unique_ptr members need the complete types of
// the classes that the header only declares.
MainWindow::~MainWindow() = default;

void MainWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    projectMenu = AddMenu(bar, "meProject", "&Projekt");
    newAction = AddItem(projectMenu, "meNew", "&Neu...", Qt::CTRL | Qt::Key_N);
    openAction = AddItem(projectMenu, "meOpen", "Ö&ffnen...", Qt::CTRL | Qt::Key_O);
    recentMenu = projectMenu->addMenu("&Zuletzt geöffnet");
    recentMenu->setObjectName("meRecent");
    recentMenu->menuAction()->setObjectName("meRecent");
    // A QMenu does not show the tooltips of its actions unless told to.
    recentMenu->setToolTipsVisible(true);
    saveAction = AddItem(projectMenu, "meSave", "&Speichern", Qt::CTRL | Qt::Key_S);
    saveAsAction = AddItem(projectMenu, "meSaveAs", "Speichern &unter...", Qt::CTRL | Qt::Key_T);
    projectMenu->addSeparator();
    settingsAction = AddItem(projectMenu, "meSettings", "&Einstellungen...", Qt::CTRL | Qt::Key_P);
    rulesAction = AddItem(projectMenu, "meRules", "&Regeln...");
    projectMenu->addSeparator();
    quitAction = AddItem(projectMenu, "meQuit", "&Beenden", Qt::CTRL | Qt::Key_Q);
    // Enabled once a project is begun or opened.
    saveAction->setEnabled(false);
    saveAsAction->setEnabled(false);
    settingsAction->setEnabled(false);
    rulesAction->setEnabled(false);

    editMenu = AddMenu(bar, "meEdit", "&Bearbeiten");
    changeStatusActions[0] = AddItem(editMenu, "meChStatus0", "&Status ändern...", Qt::Key_F8);
    changeStatusActions[1] = AddItem(editMenu, "meChStatus1", "Alle &Status ändern...");
    editMenu->addSeparator();
    setStatusActions[0] = AddItem(editMenu, "meStatus0", "auf &I", Qt::Key_F1);
    setStatusActions[1] = AddItem(editMenu, "meStatus1", "a&uf -", Qt::Key_F2);
    setStatusActions[2] = AddItem(editMenu, "meStatus2", "auf &M", Qt::Key_F3);
    setStatusActions[3] = AddItem(editMenu, "meStatus3", "auf &X", Qt::Key_F4);
    editMenu->addSeparator();
    searchAction = AddItem(editMenu, "meSearch", "&Suchen...", Qt::CTRL | Qt::Key_F);
    searchAgainAction = AddItem(editMenu, "meSearchAgain", "&Weitersuchen", Qt::CTRL | Qt::Key_G);

    viewMenu = AddMenu(bar, "meView", "&Ansicht");
    switchViewAction = AddItem(viewMenu, "meLog", "Dateiliste -> &Log", Qt::CTRL | Qt::Key_L);
    detailsAction = AddItem(viewMenu, "meDetails", "&Details", Qt::CTRL | Qt::Key_D);
    detailsAction->setCheckable(true);
    showExcludedAction = AddItem(viewMenu, "meShowExcluded", "Aus&geschlossene Pfade zeigen");
    showExcludedAction->setCheckable(true);
    viewMenu->addSeparator();
    deleteLogAction = AddItem(viewMenu, "meDelLog", "L&og löschen");

    filesMenu = AddMenu(bar, "meFiles", "&Dateien");
    updateAction = AddItem(filesMenu, "meUpdate", "&Aktualisieren", Qt::Key_F5);
    uploadAction = AddItem(filesMenu, "meUpload", "&Upload", Qt::Key_F6);
    updateAndUploadAction = AddItem(filesMenu, "meUpdateAndUpload", "A&ktualisieren und Upload", Qt::Key_F7);
    watchAction = AddItem(filesMenu, "meWatch", "Ordner &beobachten");
    watchAction->setCheckable(true);
    filesMenu->addSeparator();
    compareAction = AddItem(filesMenu, "meCompare", "Mit Server &vergleichen...");

    helpMenu = AddMenu(bar, "meNoClue", "&?");
    languageAction = AddItem(helpMenu, "meLanguage", "&Sprache...");
    helpMenu->addSeparator();
    miniHelpAction = AddItem(helpMenu, "meHelp", "Mini&Hilfe...");
    aboutAction = AddItem(helpMenu, "meAbout", "Ü&ber...");

    // The lambdas take no argument and so drop the checked flag that triggered carries; the
    // handlers below need it only for watchAction.
    connect(newAction, &QAction::triggered, this, [this] { newProject(); });
    connect(openAction, &QAction::triggered, this, [this] { openProject(); });
    // The recent projects are filled in each time the Project menu is about to open, so nothing
    // else has to keep the submenu current.
    connect(projectMenu, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    connect(saveAction, &QAction::triggered, this, [this] { saveProject(); });
    connect(saveAsAction, &QAction::triggered, this, [this] { saveProjectAs(); });
    connect(settingsAction, &QAction::triggered, this, [this] { editSettings(); });
    connect(rulesAction, &QAction::triggered, this, [this] { editRules(); });
    connect(quitAction, &QAction::triggered, this, [this] { quitCommand(); });
    for (int i = 0; i < 2; ++i)
        connect(changeStatusActions[static_cast<std::size_t>(i)], &QAction::triggered, this,
                [this, i] { changeStatus(i); });
    // k is captured by value, so each action keeps its own number: F3 belongs to
    // setStatusActions[2] and calls setStatusByKey(2).
    for (int k = 0; k < 4; ++k)
        connect(setStatusActions[static_cast<std::size_t>(k)], &QAction::triggered, this,
                [this, k] { setStatusByKey(k); });
    connect(searchAction, &QAction::triggered, this, [this] { search(); });
    connect(searchAgainAction, &QAction::triggered, this, [this] { searchAgain(); });
    connect(switchViewAction, &QAction::triggered, this, [this] { switchView(); });
    // toggled also fires when code changes the check mark, so the view follows setChecked as well
    // as a click.
    connect(detailsAction, &QAction::toggled, this, [this] { showListOrDetails(); });
    connect(showExcludedAction, &QAction::toggled, this, [this] { refreshExcluded(); });
    connect(deleteLogAction, &QAction::triggered, this, [this] { deleteLog(); });
    connect(updateAction, &QAction::triggered, this, [this] { runUpdate(); });
    connect(uploadAction, &QAction::triggered, this, [this] { runUpload(); });
    connect(updateAndUploadAction, &QAction::triggered, this, [this] { runUpdateAndUpload(); });
    // triggered, unlike toggled, does not fire on setChecked, so code can correct the check mark
    // without starting or stopping a watch through this connection.
    connect(watchAction, &QAction::triggered, this, [this](bool on) { watchToggled(on); });
    connect(compareAction, &QAction::triggered, this, [this] { compareWithServer(); });
    connect(languageAction, &QAction::triggered, this, [this] { chooseLanguage(); });
    connect(miniHelpAction, &QAction::triggered, this, [this] { showMiniHelp(); });
    connect(aboutAction, &QAction::triggered, this, [this] { showAbout(); });
}

void MainWindow::createList()
{
    lines_ = new ProjectListModel(this);
    listView = new QListView(centralWidget());
    listView->setObjectName("liFiles");
    listView->setGeometry(TwipsRect(0, 0, 8775, 5310));
    listView->setFont(ListFont());
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setTextElideMode(Qt::ElideNone);
    // The view then takes one size for all rows, which spares it measuring each one; it holds
    // because setRowSize gives the model a single size.
    listView->setUniformItemSizes(true);
    // This has to come before the connection to selectionModel() below, because setting a model
    // gives the view a new selection model.
    listView->setModel(lines_);
    // The width stays 0 until listFitWidth has measured the lines; the height is the font's plus 2
    // pixels.
    lines_->setRowSize(QSize(0, QFontMetrics(listView->font()).height() + 2));
    beginHint = new QLabel(listView->viewport());
    beginHint->setObjectName("laBeginHint");
    beginHint->setWordWrap(true);
    beginHint->setContentsMargins(8, 8, 8, 8);
    // The label lies over the list's viewport, so clicks must pass through it to reach the list.
    beginHint->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Queued, so the status line is written once the view has finished with the click.
    connect(
        listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { showCurrentLineNumber(); }, Qt::QueuedConnection);
    connect(listView, &QListView::doubleClicked, this, [this] { openCurrentLine(); });
}

void MainWindow::StartUp(const StartupRequest& request)
{
    InitSystemInfo();
    captionSuffix_ = CaptionSuffix();
    // Input stays blocked until the last line of StartUp, so the user cannot start a command while
    // the language or the project is still being read.
    setInputEnabled(false);
    setWindowTitle(captionSuffix_);
    if (const LanguageResult opened =
            language_.LanguageOpen("Quorvane", ProgramVersion(), "main", "qvn.lng", languageFolder_);
        !opened)
        language_.StopWith(opened.error());
    applyLanguage();
    languageDialog = std::make_unique<LanguageDialog>(*this, language_);
    languageDialog->setWindowTitle("Quorvane");
    ClearTable(ws_.table);
    ws_.projectClean = true;
    measureLayout();

    // Must follow measureLayout: the margins and the minimum size come from the start-up size, and
    // restorePlace may change the size and lower that minimum.
    restorePlace();

    switch (request.kind) {
    case StartupRequest::Kind::None:
        break;
    case StartupRequest::Kind::Open:
        // ReadProject gets only ws_, so the path has to be stored there before the call.
        ws_.settings.projectPath = request.projectPath;
        enableProjectCommands(false);
        // Shown before the message and the read, so that a message box raised from here on has a
        // visible window as its parent.
        show();
        // A mistyped path opens an empty project under that name; the user is told so.
        if (!FileExists(request.projectPath) && !FolderExists(request.projectPath))
            showMessage("Quorvane",
                        language_.LanguageTextArgs(Message::ProjectFileMissing, {request.projectPath}),
                        MessageIcon::Exclamation);
        // A missing file is read too, but only a path that exists is added to the recent projects.
        ReadProject(ws_);
        if (FileExists(request.projectPath))
            rememberRecentProject();
        listFitWidth();
        break;
    }
    ws_.status.ShowStatus("fertig");
    setInputEnabled(true);
}

void MainWindow::measureLayout()
{
    // The area below the menu bar gets its size from the window's layout.
    layout()->activate();
    const QSize area = centralWidget()->size();
    // Each margin is what the area has beyond the widget, so adding to the area adds to the
    // widget. In twips, with an area of 8835 by 5610, the status line's are 8835 - 8715 = 120 and
    // 5610 - 5340 = 270, the list's 60 and 300.
    statusWidthMargin_ = area.width() - statusLabel->width();
    statusTopMargin_ = area.height() - statusLabel->y();
    listWidthMargin_ = area.width() - listView->width();
    listHeightMargin_ = area.height() - listView->height();
    // The window may grow but never shrink below its start-up size.
    setMinimumSize(size());
    layoutMeasured_ = true;
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // With margins still 0 the list would fill the whole area and cover the status line. A
    // minimized window has no useful size to lay out for.
    if (!layoutMeasured_ || isMinimized())
        return;
    const QSize area = centralWidget()->size();
    listView->resize(area.width() - listWidthMargin_, area.height() - listHeightMargin_);
    placeDetailsView();
    fitBeginHint();
    placeStatusLine();
}

// The hint spans the list, as many lines high as its text needs.
void MainWindow::fitBeginHint()
{
    // Must run after the list is resized. Fixing the width first makes adjustSize wrap the text to
    // it and change only the height.
    beginHint->setFixedWidth(listView->width() - 2 * listView->frameWidth());
    beginHint->adjustSize();
}

// The status line spans the window; while a run shows its progress, the bar takes most of it.
void MainWindow::placeStatusLine()
{
    if (!layoutMeasured_)
        return;
    const QSize area = centralWidget()->size();
    const int top = area.height() - statusTopMargin_;
    const int width = area.width() - statusWidthMargin_;
    // isVisible is also false while the window itself is hidden. Example: a width of 600 gives the
    // label 600 * 2 / 5 = 240; the bar starts 4 pixels after it and gets 600 - 240 - 4 = 356.
    const int labelWidth = progressBar->isVisible() ? width * 2 / 5 : width;
    statusLabel->setGeometry(statusLabel->x(), top, labelWidth, statusLabel->height());
    progressBar->setGeometry(statusLabel->x() + labelWidth + 4, top, width - labelWidth - 4,
                             statusLabel->height());
}

// While quitting_ is set neither refusal applies, so the close always goes through. Otherwise a
// running command or a refused save question leaves the window as it was.
void MainWindow::closeEvent(QCloseEvent* event)
{
    // A run keeps the window's input disabled; closing under it would drop the project mid-run.
    if (!quitting_ && !inputEnabled()) {
        event->ignore();
        return;
    }
    // Once a close has been agreed to, a further close event does not ask again; a refusal clears
    // the flag so that the next attempt does.
    if (!closeAsked_) {
        closeAsked_ = true;
        // A save that failed keeps the window open, unless the program is ending anyway.
        if (!AskToSave() && !quitting_) {
            closeAsked_ = false;
            event->ignore();
            return;
        }
    }
    // Comes after the question, so a cancelled close leaves the watch running.
    stopWatch();
    if (placeRestored_)
        keepPlace();
    // Only an accepted close gets here; a window that stays open still needs its dialogs.
    configDialog.reset();
    statusDialog.reset();
    languageDialog.reset();
    event->accept();
}

// The place of the last session, when it still lies on one of the screens, and within that
// screen: a size kept at another scale factor, or on a larger screen, is cut down to it.
void MainWindow::restorePlace()
{
    // Set even when no place is stored, so that a first session still keeps its place on closing.
    placeRestored_ = true;
    const std::optional<WindowPlace> place = ReadWindowPlace();
    if (!place)
        return;
    const QRect kept(place->left, place->top, place->width, place->height);
    // The first screen that the kept rectangle touches decides. When none does, the constructor's
    // position and size stay.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect room = screen->availableGeometry();
        if (room.intersects(kept)) {
            // On a screen smaller than the start-up size the minimum has to give way, or it would
            // force the window beyond the screen.
            setMinimumSize(minimumSize().boundedTo(room.size()));
            const QSize size = kept.size().expandedTo(minimumSize()).boundedTo(room.size());
            // QRect::right() is left + width - 1, hence the + 1 below. The size never exceeds the
            // room, so the upper bound of each clamp is not below the lower one. Example: 3000 by
            // 500 kept at (100, 300), on a room of 1920 by 1040 at (0, 0), becomes 1920 by 500 at
            // (0, 300).
            QRect shown(kept.topLeft(), size);
            // A window cut down to the screen is moved onto it whole; any other stays where it was.
            if (size != kept.size().expandedTo(minimumSize()))
                shown.moveTo(std::clamp(kept.left(), room.left(), room.right() + 1 - size.width()),
                             std::clamp(kept.top(), room.top(), room.bottom() + 1 - size.height()));
            // The normal geometry is set before maximizing, so leaving the maximized state returns
            // to it.
            setGeometry(shown);
            if (place->maximized)
                setWindowState(windowState() | Qt::WindowMaximized);
            return;
        }
    }
}

void MainWindow::keepPlace()
{
    // For a maximized window the size it returns to is kept, with the state stored separately.
    // Both calls leave out the window frame, as setGeometry in restorePlace does.
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    // A place that cannot be kept is simply forgotten: the next start uses the default.
    (void)WriteWindowPlace({normal.x(), normal.y(), normal.width(), normal.height(), isMaximized()});
}

void MainWindow::quitProgram(int exitStatus)
{
    // Closing may ask for a text that is itself missing; the second entry ends at once.
    if (!quitting_) {
        // Set before close(), because closeEvent reads it to decide whether it may refuse.
        quitting_ = true;
        close();
        QApplication::closeAllWindows();
    }
    // std::exit does not return or unwind the stack, so destructors of the callers' local objects
    // do not run.
    std::exit(exitStatus);
}

// With withSaveAs false the item is left as it is, not disabled: StartUp passes false and so keeps
// the constructor's disabled state.
void MainWindow::enableProjectCommands(bool withSaveAs)
{
    saveAction->setEnabled(true);
    settingsAction->setEnabled(true);
    rulesAction->setEnabled(true);
    if (withSaveAs)
        saveAsAction->setEnabled(true);
    beginHint->hide();
}

// The list

int MainWindow::listCount() const
{
    return lines_->count();
}

std::string MainWindow::listLine(int row) const
{
    return lines_->line(row);
}

int MainWindow::listCurrentRow() const
{
    const QModelIndex current = listView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void MainWindow::listSetCurrentRow(int row)
{
    QItemSelectionModel* selection = listView->selectionModel();
    // Any row outside the list, including the -1 that listCurrentRow returns, means no current
    // row. Clearing it leaves the selected rows selected.
    if (row < 0 || row >= listCount()) {
        selection->clearCurrentIndex();
        return;
    }
    const QModelIndex index = lines_->index(row);
    // ClearAndSelect replaces a selection of several rows with this one.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    listView->scrollTo(index);
}

void MainWindow::listFitWidth()
{
    const QFontMetrics metrics(listView->font());
    const auto width = [&metrics](const std::string& line) {
        return metrics.horizontalAdvance(QString::fromStdString(line));
    };
    // In a fixed-pitch font all printable ASCII characters are equally wide, so among the lines
    // made of them only the longest needs measuring; that keeps 100,000 lines quick.
    const bool fixedPitch = QFontInfo(listView->font()).fixedPitch();
    // Here size() in bytes equals the number of characters, since only ASCII lines compete. A line
    // with an umlaut, or any line in a proportional font, is measured at once instead.
    std::string longestPlain;
    int widest = 0;
    for (int row = 0; row < lines_->count(); ++row) {
        const std::string line = lines_->line(row);
        if (fixedPitch && IsPrintableAscii(line)) {
            if (line.size() > longestPlain.size())
                longestPlain = line;
            continue;
        }
        widest = std::max(widest, width(line));
    }
    if (!longestPlain.empty())
        widest = std::max(widest, width(longestPlain));
    // The 10 pixels are spare room after the widest line; an empty list gets a width of just 10.
    lines_->setRowSize(QSize(widest + 10, metrics.height() + 2));
}

// Screen

void MainWindow::setWindowTitle(const std::string& title)
{
    // Stored before the call, which takes no argument and has to find the new title here.
    title_ = title;
    showUnsavedMark();
}

void MainWindow::setStatusText(const std::string& text)
{
    statusLabel->setText(QString::fromStdString(text));
}

void MainWindow::processMessages()
{
    // Pending events are handled inside this call, so slots and timers may run before it returns
    // to a command that is still under way.
    QCoreApplication::processEvents();
}

void MainWindow::setInputEnabled(bool enabled)
{
    // The guard alone holds the state: inputEnabled reads it back from there, and closeEvent
    // relies on it to recognize a run. The cursor only shows it.
    inputGuard_->setBlocking(!enabled);
    if (enabled)
        unsetCursor();
    else
        setCursor(Qt::BusyCursor);
}

bool MainWindow::inputEnabled() const
{
    return !inputGuard_->blocking();
}

void MainWindow::showMessage(const std::string& title, const std::string& text, MessageIcon icon)
{
    // Before the window is shown, as when the language cannot be opened, the box gets no parent
    // instead of a hidden one. The two questions below do the same.
    ShowMessageBox(isVisible() ? this : nullptr, title, text, icon);
}

bool MainWindow::askYesNo(const std::string& title, const std::string& text)
{
    return AskYesNoBox(isVisible() ? this : nullptr, title, text);
}

bool MainWindow::askWarning(const std::string& title, const std::string& text)
{
    return AskWarningBox(isVisible() ? this : nullptr, title, text);
}

} // namespace qvn
