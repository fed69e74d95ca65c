#pragma once

#include "project/workspace.h"

// The project file: the settings under [general], one line per entry under [files], CR LF line
// ends, Windows-1252 when every character fits and UTF-8 otherwise.
namespace qvn {

// Reads settings.projectPath into the workspace and shows the table. A missing file opens an empty
// project; a file that exists but cannot be read opens nothing, says why in a message box, forgets
// the path (so no save can overwrite the file) and gives false.
bool ReadProject(Workspace& ws);

// Writes the project to settings.projectPath. The old file is replaced only once the new one is
// complete on disk; on failure it stays as it was, the status line says why and the result is false.
bool WriteProject(Workspace& ws);

// Whether another program (a cron run, another window) wrote the project file since this one last
// read or wrote it.
bool ProjectChangedOnDisk(const Workspace& ws);
// Whether the settings or the entries that a save would write differ from those last read from
// or written to the file; for a project never read nor written, from those of a fresh start.
bool HasUnsavedChanges(const Workspace& ws);
// Takes the file as it is on disk now as the one this program knows, without reading it: what the
// user chose when asked to overwrite another program's changes.
void AcceptProjectOnDisk(Workspace& ws);
// Save As: the project takes the new file name, and its log moves beside it at once, so that the
// next runs are logged where the next opening of the file looks. A log of another name begins
// afresh with the next line, as at the start of a program run.
void SetProjectFile(Workspace& ws, const std::string& path);
// The password is the value of the environment variable name (empty when it is not set), and saves
// write the variable's name in place of any password.
void UsePasswordVariable(Workspace& ws, const std::string& name);

} // namespace qvn
