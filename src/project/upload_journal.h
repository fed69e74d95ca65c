#pragma once

#include "project/workspace.h"

#include <string>

namespace qvn {

// What an upload has done to the server, entry by entry, in a file beside the project until the
// project is saved: a run killed before its save leaves it, and the next reading of the project
// takes it up, so no file sent is forgotten (and left on the server for good) and none removed is
// removed again. One entry line per change, as under [files] but without its number, in UTF-8.
std::string UploadJournalPath(const std::string& projectPath);

// The journal is open for appending while one lives; SetEntryStatus then writes each entry that
// the server now holds as it is (Unchanged) or no longer holds (Removed). Only an upload holds
// one: the marks of Update and of the user say nothing of the server.
class HeldJournal {
  public:
    explicit HeldJournal(Workspace& ws);
    ~HeldJournal();
    HeldJournal(const HeldJournal&) = delete;
    HeldJournal& operator=(const HeldJournal&) = delete;

  private:
    Workspace& ws_;
};

// Writes the entry's line when a journal is open.
void JournalEntry(Workspace& ws, const FileEntry& entry);
// Applies a journal left beside the project to the table just read: an entry of the same name
// takes the journal's fields, one the table lacks is added (unless removed). A last line cut by
// the kill is left out. True when there was one.
bool ReplayUploadJournal(Workspace& ws);
// After a save: what the journal said is in the project file now.
void RemoveUploadJournal(const std::string& projectPath);

} // namespace qvn
