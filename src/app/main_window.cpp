#include "app/main_window.h"

#include "app/input_guard.h"
#include "app/language_dialog.h"
#include "app/log_lines.h"
#include "app/message_boxes.h"
#include "app/project_list_model.h"
#include "app/settings_dialog.h"
#include "app/status_dialog.h"
#include "app/twips.h"
#include "cli/unattended_run.h"
#include "platform/system_info.h"
#include "project/project_file.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenuBar>
#include <algorithm>
#include <cstdlib>

namespace qvn {

namespace {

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
    menu->menuAction()->setObjectName(name);
    return menu;
}

// "Courier New" where it is installed, otherwise the fixed-pitch font the desktop asks for.
QFont ListFont()
{
    if (QFontDatabase::families().contains("Courier New")) {
        QFont font("Courier New");
        font.setPointSizeF(8.25);
        return font;
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

bool IsPrintableAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

} // namespace

fmMain::fmMain(std::string languageFolder)
    : languageFolder_(std::move(languageFolder)), language_(*this), ws_(*this, *this, language_)
{
    setObjectName("fmMain");
    auto* area = new QWidget(this);
    setCentralWidget(area);
    createMenus();
    createList();
    laStatus = new QLabel(area);
    laStatus->setObjectName("laStatus");
    laStatus->setGeometry(TwipsRect(60, 5340, 8715, 255));

    move(Pixels(1275), Pixels(2370));
    resize(Pixels(8835), Pixels(5610) + menuBar()->sizeHint().height());

    inputGuard_ = std::make_unique<InputGuard>(*this, [this] { ws_.cancelRequested = true; });
    configDialog = std::make_unique<fmConfig>(*this, ws_);
    statusDialog = std::make_unique<fmStatus>(*this);
}

fmMain::~fmMain() = default;

void fmMain::createMenus()
{
    QMenuBar* bar = menuBar();
    meProject = AddMenu(bar, "meProject", "&Projekt");
    meNew = AddItem(meProject, "meNew", "&Neu...", Qt::CTRL | Qt::Key_N);
    meOpen = AddItem(meProject, "meOpen", "Ö&ffnen...", Qt::CTRL | Qt::Key_O);
    meSave = AddItem(meProject, "meSave", "&Speichern", Qt::CTRL | Qt::Key_S);
    meSaveAs = AddItem(meProject, "meSaveAs", "Speichern &unter...", Qt::CTRL | Qt::Key_T);
    meProject->addSeparator();
    meSettings = AddItem(meProject, "meSettings", "&Einstellungen...", Qt::CTRL | Qt::Key_P);
    meProject->addSeparator();
    meQuit = AddItem(meProject, "meQuit", "&Beenden");
    // Enabled once a project is begun or opened.
    meSave->setEnabled(false);
    meSaveAs->setEnabled(false);
    meSettings->setEnabled(false);

    meEdit = AddMenu(bar, "meEdit", "&Bearbeiten");
    meChStatus[0] = AddItem(meEdit, "meChStatus0", "&Status ändern...", Qt::Key_F8);
    meChStatus[1] = AddItem(meEdit, "meChStatus1", "Alle &Status ändern...");
    meEdit->addSeparator();
    meStatus[0] = AddItem(meEdit, "meStatus0", "auf &I", Qt::Key_F1);
    meStatus[1] = AddItem(meEdit, "meStatus1", "a&uf -", Qt::Key_F2);
    meStatus[2] = AddItem(meEdit, "meStatus2", "auf &M", Qt::Key_F3);
    meStatus[3] = AddItem(meEdit, "meStatus3", "auf &X", Qt::Key_F4);
    meEdit->addSeparator();
    meSearch = AddItem(meEdit, "meSearch", "&Suchen...", Qt::CTRL | Qt::Key_F);
    meSearchAgain = AddItem(meEdit, "meSearchAgain", "&Weitersuchen", Qt::CTRL | Qt::Key_G);

    meView = AddMenu(bar, "meView", "&Ansicht");
    meLog = AddItem(meView, "meLog", "Dateiliste -> &Log", Qt::CTRL | Qt::Key_L);
    meView->addSeparator();
    meDelLog = AddItem(meView, "meDelLog", "L&og löschen");

    meFiles = AddMenu(bar, "meFiles", "&Dateien");
    meUpdate = AddItem(meFiles, "meUpdate", "&Aktualisieren", Qt::Key_F5);
    meUpload = AddItem(meFiles, "meUpload", "&Upload", Qt::Key_F6);
    meUpdateAndUpload = AddItem(meFiles, "meUpdateAndUpload", "A&ktualisieren und Upload", Qt::Key_F7);

    meNoClue = AddMenu(bar, "meNoClue", "&?");
    meLanguage = AddItem(meNoClue, "meLanguage", "&Sprache...");
    meNoClue->addSeparator();
    meHelp = AddItem(meNoClue, "meHelp", "Mini&Hilfe...");
    meAbout = AddItem(meNoClue, "meAbout", "Ü&ber...");

    connect(meNew, &QAction::triggered, this, [this] { meNew_Click(); });
    connect(meOpen, &QAction::triggered, this, [this] { meOpen_Click(); });
    connect(meSave, &QAction::triggered, this, [this] { meSave_Click(); });
    connect(meSaveAs, &QAction::triggered, this, [this] { meSaveAs_Click(); });
    connect(meSettings, &QAction::triggered, this, [this] { meSettings_Click(); });
    connect(meQuit, &QAction::triggered, this, [this] { meQuit_Click(); });
    for (int i = 0; i < 2; ++i)
        connect(meChStatus[static_cast<std::size_t>(i)], &QAction::triggered, this,
                [this, i] { meChStatus_Click(i); });
    for (int k = 0; k < 4; ++k)
        connect(meStatus[static_cast<std::size_t>(k)], &QAction::triggered, this,
                [this, k] { meStatus_Click(k); });
    connect(meSearch, &QAction::triggered, this, [this] { meSearch_Click(); });
    connect(meSearchAgain, &QAction::triggered, this, [this] { meSearchAgain_Click(); });
    connect(meLog, &QAction::triggered, this, [this] { meLog_Click(); });
    connect(meDelLog, &QAction::triggered, this, [this] { meDelLog_Click(); });
    connect(meUpdate, &QAction::triggered, this, [this] { meUpdate_Click(); });
    connect(meUpload, &QAction::triggered, this, [this] { meUpload_Click(); });
    connect(meUpdateAndUpload, &QAction::triggered, this, [this] { meUpdateAndUpload_Click(); });
    connect(meLanguage, &QAction::triggered, this, [this] { meLanguage_Click(); });
    connect(meHelp, &QAction::triggered, this, [this] { meHelp_Click(); });
    connect(meAbout, &QAction::triggered, this, [this] { meAbout_Click(); });
}

void fmMain::createList()
{
    lines_ = new ProjectListModel(this);
    liFiles = new QListView(centralWidget());
    liFiles->setObjectName("liFiles");
    liFiles->setGeometry(TwipsRect(0, 0, 8775, 5310));
    liFiles->setFont(ListFont());
    liFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    liFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liFiles->setTextElideMode(Qt::ElideNone);
    liFiles->setUniformItemSizes(true);
    liFiles->setModel(lines_);
    lines_->setRowSize(QSize(0, QFontMetrics(liFiles->font()).height() + 2));

    // Queued, so the status line is written once the view has finished with the click.
    connect(
        liFiles->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { liFiles_Click(); },
        Qt::QueuedConnection);
    connect(liFiles, &QListView::doubleClicked, this, [this] { liFiles_DblClick(); });
}

std::optional<int> fmMain::StartUp(const StartupRequest& request)
{
    InitSystemInfo();
    captionSuffix_ = CaptionSuffix();
    setInputEnabled(false);
    setWindowTitle(captionSuffix_);
    language_.LanguageOpen("Quorvane", ProgramVersion(), "main", "qvn.lng", languageFolder_);
    AppReadLanguage();
    languageDialog = std::make_unique<fmLanguage>(*this, language_);
    languageDialog->setWindowTitle("Quorvane");
    ClearTable(ws_.table);
    ws_.projectClean = true;
    measureLayout();

    switch (request.kind) {
    case StartupRequest::Kind::None:
        break;
    case StartupRequest::Kind::Open:
        ws_.settings.projectPath = request.projectPath;
        enableProjectCommands(false);
        show();
        ReadProject(ws_);
        listFitWidth();
        break;
    case StartupRequest::Kind::Unattended:
        enableProjectCommands(false);
        show();
        return RunUnattended(ws_, request.projectPath);
    }
    ws_.status.ShowStatus("fertig");
    setInputEnabled(true);
    return std::nullopt;
}

void fmMain::measureLayout()
{
    // The area below the menu bar gets its size from the window's layout.
    layout()->activate();
    const QSize area = centralWidget()->size();
    statusWidthMargin_ = area.width() - laStatus->width();
    statusTopMargin_ = area.height() - laStatus->y();
    listWidthMargin_ = area.width() - liFiles->width();
    listHeightMargin_ = area.height() - liFiles->height();
    // The window may grow but never shrink below its start-up size.
    setMinimumSize(size());
    layoutMeasured_ = true;
}

void fmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!layoutMeasured_ || isMinimized())
        return;
    const QSize area = centralWidget()->size();
    liFiles->resize(area.width() - listWidthMargin_, area.height() - listHeightMargin_);
    laStatus->setGeometry(laStatus->x(), area.height() - statusTopMargin_, area.width() - statusWidthMargin_,
                          laStatus->height());
}

void fmMain::closeEvent(QCloseEvent* event)
{
    // A run keeps the window's input disabled; closing under it would drop the project mid-run.
    if (!quitting_ && !inputEnabled()) {
        event->ignore();
        return;
    }
    if (!closeAsked_) {
        closeAsked_ = true;
        // A save that failed keeps the window open, unless the program is ending anyway.
        if (!AskToSave() && !quitting_) {
            closeAsked_ = false;
            event->ignore();
            return;
        }
    }
    configDialog.reset();
    statusDialog.reset();
    languageDialog.reset();
    event->accept();
}

void fmMain::quitProgram(int exitStatus)
{
    // Closing may ask for a text that is itself missing; the second entry ends at once.
    if (!quitting_) {
        quitting_ = true;
        close();
        QApplication::closeAllWindows();
    }
    std::exit(exitStatus);
}

void fmMain::enableProjectCommands(bool withSaveAs)
{
    meSave->setEnabled(true);
    meSettings->setEnabled(true);
    if (withSaveAs)
        meSaveAs->setEnabled(true);
}

// The list

int fmMain::listCount() const
{
    return lines_->count();
}

std::string fmMain::listLine(int row) const
{
    return lines_->line(row);
}

int fmMain::listCurrentRow() const
{
    const QModelIndex current = liFiles->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void fmMain::listSetCurrentRow(int row)
{
    QItemSelectionModel* selection = liFiles->selectionModel();
    if (row < 0 || row >= listCount()) {
        selection->clearCurrentIndex();
        return;
    }
    const QModelIndex index = lines_->index(row);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    liFiles->scrollTo(index);
}

void fmMain::listFitWidth()
{
    const QFontMetrics metrics(liFiles->font());
    const auto width = [&metrics](const std::string& line) {
        return metrics.horizontalAdvance(QString::fromStdString(line));
    };
    // In a fixed-pitch font all printable ASCII characters are equally wide, so among the lines
    // made of them only the longest needs measuring; that keeps 100,000 lines quick.
    const bool fixedPitch = QFontInfo(liFiles->font()).fixedPitch();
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
    lines_->setRowSize(QSize(widest + 10, metrics.height() + 2));
}

// Screen

void fmMain::setWindowTitle(const std::string& title)
{
    QMainWindow::setWindowTitle(QString::fromStdString(title));
}

void fmMain::setStatusText(const std::string& text)
{
    laStatus->setText(QString::fromStdString(text));
}

void fmMain::processMessages()
{
    QCoreApplication::processEvents();
}

void fmMain::setInputEnabled(bool enabled)
{
    inputGuard_->setBlocking(!enabled);
    if (enabled)
        unsetCursor();
    else
        setCursor(Qt::BusyCursor);
}

bool fmMain::inputEnabled() const
{
    return !inputGuard_->blocking();
}

void fmMain::showMessage(const std::string& title, const std::string& text, MessageIcon icon)
{
    ShowMessageBox(isVisible() ? this : nullptr, title, text, icon);
}

bool fmMain::askYesNo(const std::string& title, const std::string& text)
{
    return AskYesNoBox(isVisible() ? this : nullptr, title, text);
}

} // namespace qvn
