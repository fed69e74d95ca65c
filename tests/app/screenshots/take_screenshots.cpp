// Puts a sample site into the real window and saves pictures of it and of its dialogs.
//
//     take_screenshots LANGUAGE_FOLDER OUTPUT_FOLDER
#include "app/details_model.h"
#include "app/language_dialog.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/plan_dialog.h"
#include "app/run_report.h"
#include "app/settings_dialog.h"
#include "app/status_dialog.h"
#include "lang/counted_text.h"
#include "project/project_file.h"
#include "publish/peer_trust.h"
#include "publish/run_progress.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qvn::FileEntry;
using qvn::FileStatus;

// A negative size stands for a folder and also gives it a checksum of -1. For a file the checksum
// is just derived from the size, for example 5120 * 7919 = 40544480. The product is an int, so
// sizes must stay at or below 271181.
FileEntry Entry(const std::string& name, FileStatus status, int size)
{
    FileEntry entry;
    entry.fileName = name;
    entry.status = status;
    entry.folder = size < 0;
    entry.size = size;
    entry.crc32 = size < 0 ? -1 : size * 7919;
    // The shift is done in 64 bits, since the value would not fit into 32. All entries share the
    // same time.
    entry.writeTime = std::int64_t{0x01dc8000} << 32;
    return entry;
}

// Works on its own copy, so it can be wrapped around Entry in the table below.
FileEntry New(FileEntry entry)
{
    entry.neverUploaded = true;
    return entry;
}

// The order matters: each folder stands before its contents, and main picks rows by number.
// Counted from 0, rows 3 and 4 are the two new blog pages. Adding or moving an entry means
// checking those numbers and the "(10/21)" in the status text.
std::vector<FileEntry> SampleSite()
{
    constexpr int folder = -1;
    return {
        Entry("about.html", FileStatus::Unchanged, 5120),
        Entry("blog", FileStatus::Unchanged, folder),
        New(Entry("blog\\2026", FileStatus::Modified, folder)),
        New(Entry("blog\\2026\\spring-opening.html", FileStatus::Modified, 8830)),
        New(Entry("blog\\2026\\summer-programme.html", FileStatus::Modified, 10240)),
        Entry("blog\\index.html", FileStatus::Modified, 4410),
        Entry("contact.html", FileStatus::Unchanged, 3302),
        Entry("css", FileStatus::Unchanged, folder),
        Entry("css\\print.css", FileStatus::Unchanged, 1210),
        Entry("css\\site.css", FileStatus::Modified, 22400),
        Entry("drafts", FileStatus::Ignore, folder),
        Entry("drafts\\new-menu.html", FileStatus::Ignore, 2950),
        Entry("images", FileStatus::Unchanged, folder),
        Entry("images\\logo.png", FileStatus::Unchanged, 18320),
        Entry("images\\old-banner.jpg", FileStatus::Remove, 94210),
        Entry("images\\team.jpg", FileStatus::Unchanged, 120400),
        Entry("index.html", FileStatus::Modified, 9650),
        Entry("js", FileStatus::Unchanged, folder),
        Entry("js\\menu.js", FileStatus::Unchanged, 3100),
        Entry("robots.txt", FileStatus::Unchanged, 68),
        Entry("sitemap.xml", FileStatus::Modified, 2280),
    };
}

// The sizes agree with SampleSite: 8830 / 1024 gives 8.6 KB, 22400 / 1024 gives 21.9 KB and 9650 /
// 1024 gives 9.4 KB. Change both together, or the pictures of list and log will contradict each
// other.
const char* kSampleLog = "update start 2026-12-21 18:02:11\r\n"
                         "mod css\\site.css\r\n"
                         "mod index.html\r\n"
                         "add blog\\2026\r\n"
                         "add blog\\2026\\spring-opening.html\r\n"
                         "update ende  2026-12-21 18:02:12  (0:00:01)\r\n"
                         "upload start 2026-12-21 18:02:15\r\n"
                         "connect ftp.example.org\r\n"
                         "del   images\\old-banner.jpg\r\n"
                         "mkdir blog\\2026\r\n"
                         "put   blog\\2026\\spring-opening.html (8.6 KB)\r\n"
                         "put   css\\site.css (21.9 KB)\r\n"
                         "put   index.html (9.4 KB)\r\n"
                         "disconnect\r\n"
                         "upload ende  2026-12-21 18:02:17  (0:00:02)\r\n";

// Handling one event may post others, such as a layout that asks for a repaint, so several rounds
// are run before the widget is taken as finished.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// grab draws the widget itself, so other windows on the screen do not get into the picture. The
// output folder has to exist already, as nothing here creates it. A failure is printed and
// returned, and it does not stop the program.
bool Save(QWidget& widget, const std::string& path)
{
    Settle();
    const bool saved = widget.grab().save(QString::fromStdString(path), "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", path.c_str());
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own name counts as one of the 3. Exit code 2 means a wrong call, while 1 is
    // kept for pictures that could not be written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: take_screenshots LANGUAGE_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    const std::string languageFolder = argv[1];
    const std::string out = std::string(argv[2]) + "/";
    // The process number in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path site =
        std::filesystem::temp_directory_path() /
        ("qvn-screenshots-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(site / "www");
    const std::string projectPath = (site / "example.qvn").string();
    // The stream is a temporary, so the log is closed and on disk by the end of this statement.
    // Binary mode keeps each \r\n as it is on platforms that would otherwise expand the newline
    // again.
    std::ofstream(site / "example.log", std::ios::binary) << kSampleLog;

    bool saved = true;
    {
        // Lives only inside this block, so that the window is destroyed before its temporary
        // folder is removed at the end.
        qvn::MainWindow window(languageFolder);
        window.StartUp({});
        qvn::Workspace& ws = window.workspace();
        // Has to be set before WriteProject and ReadProject below, which are given nothing but the
        // workspace.
        ws.settings.projectPath = projectPath;
        ws.settings.localFolder = (site / "www").string();
        ws.settings.server = "ftp.example.org";
        ws.settings.user = "webmaster";
        ws.settings.password = "not shown";
        ws.settings.remoteFolder = "/htdocs/";
        for (const FileEntry& entry : SampleSite())
            qvn::AddEntry(ws.table, entry);
        // Writing the sample and reading it back sends it through the real project file, so the
        // window shows what a user would see after opening it.
        qvn::WriteProject(ws);
        qvn::ReadProject(ws);
        window.beginHint->hide(); // opened beside the window's own commands, which hide it
        window.listFitWidth();
        window.show();

        QItemSelectionModel& selection = *window.listView->selectionModel();
        const auto row = [&window](int r) { return window.listView->model()->index(r, 0); };
        // Clears any earlier selection and selects row 3; the next call adds row 4 and makes it
        // the current one. The picture therefore shows a selection of two rows.
        selection.setCurrentIndex(row(3), QItemSelectionModel::ClearAndSelect);
        selection.setCurrentIndex(row(4), QItemSelectionModel::Select);
        // With &= the call on the right is made even if an earlier picture failed, so the others
        // are still taken and the failure is remembered.
        saved &= Save(window, out + "main-window.png");

        window.switchViewAction->trigger();
        window.listSetCurrentRow(10);
        saved &= Save(window, out + "main-window-log.png");
        // Back to the file list, which the pictures up to the failed run expect.
        window.switchViewAction->trigger();

        ws.settings.localFolder = "/home/webmaster/sites/example"; // rather than the temporary folder
        // The dialogs are opened with show, which returns at once; a call that waited for the user
        // would never get to the picture.
        window.configDialog->show();
        saved &= Save(*window.configDialog, out + "settings.png");
        window.configDialog->hide();

        window.statusDialog->setExchangeValue(static_cast<int>(FileStatus::Modified));
        window.statusDialog->show();
        saved &= Save(*window.statusDialog, out + "status.png");
        window.statusDialog->hide();

        window.languageDialog->show();
        saved &= Save(*window.languageDialog, out + "language.png");
        window.languageDialog->hide();

        // Made once from the unchanged sample table and used for the plan dialog, the progress
        // meter and the file count in the stopped message.
        const qvn::UploadPlan plan = qvn::PlanUpload(ws.table);
        {
            // The inner block ends this dialog before the next picture is prepared.
            qvn::PlanDialog planDialog(&window, plan, ws.language);
            planDialog.rowOf("sitemap.xml")->setCheckState(0, Qt::Unchecked); // left out, keeps its M
            planDialog.resize(640, 560);
            planDialog.show();
            saved &= Save(planDialog, out + "plan.png");
        }

        // The same site in columns, sorted by size, the largest first.
        window.detailsAction->trigger();
        // Sorting needs the columns to be in view, so the details action comes first. It is
        // triggered again after the picture to return to the plain list.
        window.detailsView->sortByColumn(qvn::DetailsModel::SizeColumn, Qt::DescendingOrder);
        window.listSetCurrentRow(16);
        saved &= Save(window, out + "main-window-details.png");
        window.detailsAction->trigger();

        // The server shows another certificate than the one pinned, for another name too.
        qvn::UnknownPeer changed;
        changed.kind = qvn::UnknownPeer::Kind::Certificate;
        // Together with nameMismatch below, this makes the question cover both cases at once. The
        // peer is only a filled-in value, and no connection is made for it.
        changed.changed = true;
        changed.previousKey = "sha256//q3Tz0b9yX4mKc2hV8pLw1nR6sJfD5gA7eUoB0iCxH1Q=";
        changed.key = "sha256//Zk8vM2pQ7rT1wY4nB6cX9sL3dF5gH0jK2aE8uI1oP7V=";
        changed.description = "SHA-256 fingerprint 4E:91:0C:7A:D2:5B:E8:13:6F:A0:39:C4:71:8D:2E:B5:06:F9:"
                              "4A:C3:17:8B:E2:5D:90:36:AF:C1:48:7E:2B:D0, subject CN=ftp.example.net, "
                              "issued by CN=ftp.example.net, valid from 2026-12-24 08:12 UTC to "
                              "2027-12-24 08:12 UTC";
        changed.nameMismatch = "for DNS:ftp.example.net, not for ftp.example.org, the name dialled";
        {
            const auto warning = qvn::WarningBox(&window, "Quorvane", qvn::TrustQuestionText(changed));
            warning->show();
            saved &= Save(*warning, out + "certificate-changed.png");
        }

        // Halfway through the upload: the bar beside the status line.
        const auto start = qvn::UploadMeter::Clock::now();
        // The meter is given its time from outside. Starting from a stored moment and later
        // setting it to 3 seconds after that gives the same elapsed time on every run, with no
        // waiting.
        qvn::UploadMeter meter(plan, start);
        // Marks every operation ahead of the first stylesheet as started and stops there. The text
        // must match the log line exactly, with three spaces after put; if nothing matched, the
        // whole plan would count as started.
        for (const qvn::PlannedOperation& operation : plan.operations)
            if (operation.logLine.starts_with("put   css"))
                break;
            else
                meter.entryStarted(operation.index);
        meter.setNow(start + std::chrono::seconds(3));
        // In SampleSite css\site.css is the tenth of 21 entries, which is where "(10/21)" comes
        // from.
        window.setStatusText(ws.language.LanguageText(qvn::Message::Uploading) +
                             " (10/21) put css\\site.css");
        window.progressBar->setValue(meter.permille());
        // The format replaces the bar's usual percentage. Qt fills in %p, %v and %m in such a
        // text, so the meter's wording must not contain them by chance.
        window.progressBar->setFormat(QString::fromStdString(meter.text(ws.language)));
        window.progressBar->show();
        window.resize(window.width() + 1, window.height()); // lays the status line out again
        saved &= Save(window, out + "progress.png");
        window.progressBar->hide();
        // Takes back the one pixel added above, so the remaining pictures have the earlier width.
        window.resize(window.width() - 1, window.height());

        // A run that ended with a refused login: the summary, and the box with the advice.
        qvn::UploadOutcome failedRun;
        // The outcome is put together by hand and passed to the same functions that word a real
        // one, so no login is attempted.
        failedRun.end = qvn::RunEnd::Failed;
        failedRun.elapsed = std::chrono::milliseconds(1200);
        failedRun.failures = {
            {-1, "530 Login incorrect. [wininet 12003]",
             qvn::SessionFailure{qvn::SessionError::ServerReply, "530 Login incorrect.\r\n"}}};
        // From here on the window shows the log, also in the picture of the stopped run.
        window.switchViewAction->trigger();
        window.setStatusText(qvn::SummaryLine(failedRun, ws.language));
        saved &= Save(window, out + "run-failed-window.png");
        // Built directly and opened with show, so that the picture can be taken without anyone
        // pressing a button. The second button is added before that, as it changes the layout of
        // the box.
        QMessageBox box(QMessageBox::Warning, "Quorvane", qvn::RunFailureText(failedRun, ws.language),
                        QMessageBox::Ok, &window);
        box.addButton(QString::fromStdString(ws.language.LanguageText(qvn::Message::ShowLogButton)),
                      QMessageBox::ActionRole);
        box.show();
        saved &= Save(box, out + "run-failed.png");
        box.hide();

        // A run the user stopped with Escape: told as a stop, with what went up, not as an error.
        window.setStatusText(qvn::CountedText(
            ws.language.LanguageTextArgs(qvn::Message::RunStopped, {"3", std::to_string(plan.filesSent)})));
        saved &= Save(window, out + "run-stopped.png");

        // The local folder was changed after the project was written. Marking the project clean
        // leaves nothing unsaved to ask about when the window goes.
        ws.projectClean = true;
    }
    std::filesystem::remove_all(site);
    // A single picture that could not be written makes the whole run fail, so a calling script can
    // notice it.
    return saved ? 0 : 1;
}
