/*
 * Drives the application's main window with Qt Test as a user would: a project file is written
 * into a temporary folder, the window opens it, mouse and key events go in, and the list is read
 * back as text and row numbers. The constructor lays out the folders and the object that answers
 * modal dialogs, and start creates the window. The click, key and reading helpers work on that
 * window, so start has to run before them.
 */
#include "window_fixture.h"

#include "project/project_file.h"
#include "support/test_workspace.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <filesystem>

namespace qvn::test {

// The values depend on the arguments alone, so equal calls give equal entries. A file's size is
// 100 plus the length of its name, for example 110 for docs\a.htm; a folder has -1 as size and as
// checksum.
FileEntry Entry(const std::string& name, FileStatus status, bool folder)
{
    FileEntry entry;
    entry.status = status;
    entry.fileName = name;
    entry.folder = folder;
    entry.size = folder ? -1 : static_cast<std::int64_t>(100 + name.size());
    entry.writeTime = 0x01d9a0002a3b4c5d;
    entry.crc32 = folder ? -1 : 0x1234567;
    return entry;
}

// If the focus is not on a line edit, the cast gives null and the ASSERT leaves this function with
// nothing typed. The calling test runs on with the failure recorded.
void TypeFileName(QFileDialog& dialog, const std::string& path)
{
    auto* nameBox = qobject_cast<QLineEdit*>(dialog.focusWidget());
    ASSERT_NE(nameBox, nullptr);
    nameBox->setText(QString::fromStdString(path));
    QTest::keyClick(nameBox, Qt::Key_Return);
}

WindowTest::WindowTest()
{
    languageFolder = dir.makeFolder("program");
    std::filesystem::copy_file(QVN_SOURCE_DIR "/data/qvn.lng", languageFolder + "/qvn.lng");
    dir.makeFolder("site");
    answers = std::make_unique<ModalAnswers>();
}

WindowTest::~WindowTest()
{
    // Unload the window before the answers: closing it must not need one.
    window.reset();
    answers.reset();
}

MainWindow& WindowTest::start(const StartupRequest& request)
{
    window = std::make_unique<MainWindow>(languageFolder);
    window->StartUp(request);
    window->show();
    window->activateWindow();
    // A window that does not become active is recorded as a failure, yet the reference is still
    // returned.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return *window;
}

MainWindow& WindowTest::startWithSample()
{
    return start({StartupRequest::Kind::Open, writeProject(SampleEntries())});
}

std::vector<FileEntry> WindowTest::SampleEntries()
{
    return {
        Entry("docs", FileStatus::Unchanged, true),
        Entry("docs\\a.htm"),
        Entry("docs\\b.htm", FileStatus::Modified),
        Entry("img", FileStatus::Ignore, true),
        Entry("img\\logo.gif"),
        Entry("index.htm", FileStatus::Remove),
    };
}

// A workspace separate from the window's does the writing, so the window gets these settings and
// entries by reading the file.
std::string WindowTest::writeProject(const std::vector<FileEntry>& entries, const std::string& name)
{
    TestWorkspace writer;
    writer.ws.settings.projectPath = dir.file(name);
    writer.ws.settings.localFolder = dir.file("site");
    writer.ws.settings.server = "127.0.0.1";
    writer.ws.settings.user = "web";
    writer.ws.settings.password = "secret";
    writer.ws.settings.remoteFolder = "/htdocs/";
    for (const FileEntry& entry : entries)
        AddEntry(writer.ws.table, entry);
    EXPECT_TRUE(WriteProject(writer.ws));
    return writer.ws.settings.projectPath;
}

void WindowTest::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    // Scroll first: the rectangle is in viewport coordinates, and a row out of view would put the
    // click outside the viewport.
    QListView& list = *window->listView;
    const QModelIndex index = list.model()->index(row, 0);
    list.scrollTo(index);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualRect(index).center());
}

void WindowTest::doubleClickRow(int row)
{
    QListView& list = *window->listView;
    const QModelIndex index = list.model()->index(row, 0);
    list.scrollTo(index);
    const QPoint at = list.visualRect(index).center();
    // A double click is a press and release followed by a second press that the view takes as one.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void WindowTest::selectRows(std::initializer_list<int> rows)
{
    bool first = true;
    for (int row : rows) {
        // The plain click drops an earlier selection; Ctrl then adds to the new one.
        clickRow(row, first ? Qt::NoModifier : Qt::ControlModifier);
        first = false;
    }
}

void WindowTest::press(int key, Qt::KeyboardModifiers modifiers)
{
    // Shortcuts need the window active; the offscreen platform does not give it back after a dialog.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QTest::keyClick(window->listView, static_cast<Qt::Key>(key), modifiers);
}

std::string WindowTest::statusColumn() const
{
    std::string column;
    for (int row = 0; row < window->listCount(); ++row) {
        const std::string line = window->listLine(row);
        // A line too short for a status gives '?', so the result keeps one character per row.
        column += line.size() > 1 ? line[1] : '?';
    }
    return column;
}

std::vector<int> WindowTest::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : window->listView->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    // The selection model promises no order, so sort before a test compares.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int WindowTest::currentRow() const
{
    return window->listCurrentRow();
}

} // namespace qvn::test
