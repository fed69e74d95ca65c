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

} // namespace qvn
