#pragma once

#include "app/main_window.h"
#include "modal_answers.h"
#include "project/file_table.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPoint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qvn::test {

// The real main window on a copy of the real language file, in a temporary folder.
class WindowTest : public ::testing::Test {
  protected:
    WindowTest();
    ~WindowTest() override;

    // Runs the start-up steps with this request and shows the window, active.
    MainWindow& start(const StartupRequest& request = {});
    // Starts with the sample project (see SampleEntries) opened from the command line.
    MainWindow& startWithSample();

    // Writes a project file beside the local folder "site" and returns its path.
    std::string writeProject(const std::vector<FileEntry>& entries, const std::string& name = "site.qvn");
    // docs, docs\a.htm, docs\b.htm (M), img (I), img\logo.gif, index.htm (X)
    static std::vector<FileEntry> SampleEntries();

    // Clicks the first row, then Ctrl-clicks the others; the last one ends up current.
    void selectRows(std::initializer_list<int> rows);
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void doubleClickRow(int row);
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The status column of every list line, for example "--MI-X".
    std::string statusColumn() const;
    std::vector<int> selectedRows() const;
    int currentRow() const;

    TempDir dir;
    // The window keeps its place (and the password its key) in the user's config folder; each
    // test has one of its own.
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", dir.makeFolder("config")};
    std::string languageFolder;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ModalAnswers> answers;
};

// What a user does in a file dialog: type the path into the name box, which has the focus, and
// press Enter.
void TypeFileName(QFileDialog& dialog, const std::string& path);

FileEntry Entry(const std::string& name, FileStatus status = FileStatus::Unchanged, bool folder = false);

} // namespace qvn::test
