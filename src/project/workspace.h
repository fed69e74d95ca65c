#pragma once

#include "lang/language_catalogue.h"
#include "platform/file_ops.h"
#include "platform/screen.h"
#include "platform/status_line.h"
#include "project/disk_stamp.h"
#include "project/file_table.h"
#include "project/project_events.h"
#include "project/project_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvn {

// What the commands read and change of the one open project. It moves whole from one workspace to
// another (HandOverProject), so a member added here goes along with the rest.
struct ProjectState {
    ProjectSettings settings;
    FileTable table;
    bool projectClean = true;
    bool cancelRequested = false;
    bool logStarted = false;          // the first log line of a program run deletes the old log
    std::int64_t logLinesWritten = 0; // by this program run, in the log's order: the log's rows
    ProjectOnDisk onDisk;             // set by each read and write of the project file
    std::string saveFailure;          // why the last save failed, for a run that has no status line
    // What the last read of the project file could not take as written, each saying what is used
    // instead. A setting that guards the site (the removal cap) stops unattended runs until mended.
    struct SettingNote {
        std::string text;
        bool stopsUnattendedRuns = false;
    };
    std::vector<SettingNote> settingNotes;

    // The log file, open while a HeldLog lives.
    OwnedFile heldLog;
    // The upload's journal, open while a HeldJournal lives.
    OwnedFile journal;
};

// The one open project and what every command needs to work on it. One per program run; the
// desktop window, the unattended run and each test make their own. A run on a thread of its own
// gets a workspace of its own, which holds the project for the run's length.
struct Workspace : ProjectState {
    Workspace(Screen& shownOn, ProjectEvents& reportedTo, LanguageCatalogue& texts)
        : screen(shownOn), events(reportedTo), language(texts), status(shownOn)
    {
    }

    Screen& screen;
    ProjectEvents& events;
    LanguageCatalogue& language;
    StatusLine status;
};

// Moves the open project from one workspace to the other; from keeps an empty project, as at
// start-up. Nothing is reported: the views already show what moved.
void HandOverProject(Workspace& from, Workspace& to);

// " - Quorvane (build 7.0.11 ng)": the window title after the project file's name.
std::string CaptionSuffix();

// "Sortiere..." on the status line, then the sort; reports the table replaced.
void SortTable(Workspace& ws);
// Stores the status and reports the entry changed (with any fingerprint changed before). Unchanged
// means the server has it: the entry is no longer new.
void SetEntryStatus(Workspace& ws, std::int32_t index, FileStatus status);

} // namespace qvn
