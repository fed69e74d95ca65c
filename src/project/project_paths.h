#pragma once

#include <string>

// Paths in a project file may be relative to the project file's folder, so that a project kept
// in a repository works wherever it is checked out. An absolute path (and a Windows one, "C:\..."
// or "\\server\...") is taken as it stands, as always.
namespace qvn {

bool IsRelativeProjectPath(const std::string& text);

// The path text of the file as the program uses it: a relative one joined to the absolute folder of
// projectPath, with "\" read as "/"; any other as it is.
std::string ResolvedProjectPath(const std::string& projectPath, const std::string& text);

// What a save writes for a path that the file held as asWritten and that is now resolved: the
// relative form again while it still leads to the same place, else the path itself.
std::string ProjectPathToWrite(const std::string& projectPath, const std::string& resolved,
                               const std::string& asWritten);

// The log lies beside the project file, its four-character extension replaced by ".log". A project
// file that already ends in ".log" gets ".log" added, so the log never overwrites the project.
std::string LogPathFor(const std::string& projectPath);

} // namespace qvn
