#pragma once

#include "lang/language_catalogue.h"
#include "platform/screen.h"
#include "platform/status_line.h"
#include "project/file_table.h"
#include "project/project_settings.h"

namespace qvn {

// The one open project and what every command needs to work on it. One per program run; the
// desktop window, the unattended run and each test make their own.
struct Workspace {
    Workspace(Screen& screen, LanguageCatalogue& language) : screen(screen), language(language), status(screen) {}

    Screen& screen;
    LanguageCatalogue& language;
    StatusLine status;

    ProjectSettings settings;
    FileTable table;
    bool projectClean = true;
    bool showingLog = false;
    bool cancelRequested = false;
    bool logStarted = false; // the first log line of a program run deletes the old log
    int errorLinesLogged = 0; // "ERROR: " lines written in this program run
};

// " - Quorvane (build 7.0.11 ng)": the window title after the project file's name.
std::string CaptionSuffix();

// The list view of the table.
void RenderList(Workspace& ws);
void SetEntryStatus(Workspace& ws, std::int32_t index, FileStatus status);
// "Sortiere..." on the status line, then the sort.
void SortTable(Workspace& ws);

} // namespace qvn
