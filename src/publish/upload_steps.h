#pragma once

#include "project/file_table.h"
#include "project/project_settings.h"
#include "publish/remote_session.h"

#include <atomic>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qvn {

// Why an entry's step failed: the text of its ERROR line, whether the run cannot go on, and the
// session's failure behind it (none for a file that arrived damaged or incomplete).
struct StepFailure {
    std::string text;
    bool endsRun = false;
    std::optional<SessionFailure> failure;
    bool renameRefused = false; // the complete temporary could not take the file's name
};
using StepResult = std::expected<void, StepFailure>;

// Where a put goes before its file takes its name: a hidden temporary beside it, one without the
// leading dot (for servers that bar names beginning with a dot), or the file's own name at once.
enum class TemporaryForm { Hidden, Visible, None };

// What the sessions of one upload run share: the settings the steps follow, the table's names
// (a temporary never takes a site file's name) and what the server was found to need.
class UploadRules {
  public:
    UploadRules(const ProjectSettings& settings, const FileTable& table);

    const std::string remoteFolder;
    const bool temporaryNames;
    const ProjectSettings::Verification verify;
    const ModeRule fileMode;
    const ModeRule folderMode;
    const bool keepTimes;
    // The form a put of the entry begins with, and the one to try after `refused` was refused.
    TemporaryForm temporaryFormOf(const FileEntry& entry) const;
    TemporaryForm formAfter(const FileEntry& entry, TemporaryForm refused) const;
    // A form worked after an earlier one was refused: later puts begin with it. True for the one
    // caller that made the change, which tells the run.
    bool settleOn(TemporaryForm form);
    // The server refused to rename over a file once: from then on the old file is deleted first.
    std::atomic<bool> deleteBeforeRename = false;
    // The server refused a mode or a time once, or cannot set times: the run asks no more.
    std::atomic<bool> modesRefused = false;
    std::atomic<bool> timesRefused = false;
    // The server offers a CRC-32 but refuses to compute one, for any name or for names with blanks:
    // those files are checked by their size.
    std::atomic<bool> checksumRefused = false;
    std::atomic<bool> blankNamesChecksumRefused = false;
    // Temporaries a put went to in this run: what the server holds of one is the file as it is now.
    void notePutBegun(const std::string& temporary);
    bool putBegun(const std::string& temporary) const;

  private:
    bool fits(const FileEntry& entry, TemporaryForm form) const;

    std::atomic<TemporaryForm> temporaryForm_;
    std::unordered_set<std::string> entryNames_;
    mutable std::mutex mutex_;
    std::unordered_set<std::string> putsBegun_;
};

// The work of one entry on one session, after the entry's log line: state-aimed removal, a folder
// that is there already, temporary names, verification. Touches neither the log nor the screen,
// so each connection of a run can carry its entries on its own thread.
class EntrySteps {
  public:
    EntrySteps(RemoteSession& session, UploadRules& rules) : session_(session), rules_(rules) {}

    // An ignored entry's removal is tried and its outcome never told: it always succeeds here.
    StepResult remove(const FileEntry& entry);
    // local: the folder on the disk, for a mode taken from it.
    StepResult makeFolder(const FileEntry& entry, const std::string& local);
    StepResult sendFile(const FileEntry& entry, const std::string& local, const TransferProgress& progress);
    // What the last step found out about the server that the run says once ("note: ..." lines).
    std::vector<std::string> takeNotes() { return std::move(notes_); }
    // The remote path of the file the last step sent whose size is left to a listing of its folder
    // (see RemoteSession::checksSizesByListing); until then the entry is not done.
    std::optional<std::string> takeSizeLeftToListing() { return std::exchange(sizeLeftToListing_, {}); }

  private:
    // Where a put went and how it went.
    struct Put {
        std::string target;
        bool resumed = false;               // appended to what a cut left: its size is always checked
        bool resumedFromEarlierRun = false; // then only the server's CRC-32 can say it is whole
        SessionResult<> sent;
    };

    Put putVia(const FileEntry& entry, const std::string& local, const std::string& remote,
               TemporaryForm form, const TransferProgress& progress);
    StepResult goneAnyway(const FileEntry& entry, const std::string& remote, const SessionFailure& failure);
    void removeLeftoverTemporary(const FileEntry& entry);
    SessionResult<bool> clearedOtherKind(const std::string& remote, RemoteKind wanted);
    std::optional<SessionResult<>> resumed(const FileEntry& entry, const std::string& local,
                                           const std::string& temporary, const TransferProgress& progress);
    StepResult verified(const FileEntry& entry, const std::string& remote, bool wholeByChecksum,
                        bool resumed = false, bool mayListLater = false);
    bool checksumUsable(const std::string& remote) const;
    void noteChecksumRefused(const std::string& remote, const SessionFailure& refusal);
    StepResult replaced(const std::string& temporary, const std::string& remote);
    StepResult keepAttributes(const FileEntry& entry, const std::string& local, const std::string& remote);

    RemoteSession& session_;
    UploadRules& rules_;
    std::vector<std::string> notes_;
    std::optional<std::string> sizeLeftToListing_;
};

// The sizes of files in one folder (remote paths) from one listing of it; a file the listing
// does not show with a size is asked for on its own. Each a failure where the folder could not be
// listed.
std::map<std::string, SessionResult<std::int64_t>>
SizesByListing(RemoteSession& session, const std::string& folder, const std::vector<std::string>& files);
// Whether the server holds the file whole, by the size it gave for it.
StepResult HeldInFull(const FileEntry& entry, const SessionResult<std::int64_t>& bytes);

// The folder a session lists for the remote path ("" for the login folder), and the name the
// listing gives it.
std::pair<std::string, std::string> FolderAndName(const std::string& remotePath);

// A put of at least this many bytes that was cut off goes on from what the server holds.
inline constexpr std::int64_t kResumedFrom = 1 << 20;

// remoteFolder + fileName with "/" for every "\".
std::string RemotePath(const std::string& remoteFolder, const std::string& fileName);
// The name a put to `name` goes to first in the given form (not None), in the same folder; the
// part after the last separator is never longer than 255 bytes unless the file's own name is.
std::string TemporaryName(const std::string& name, char separator, TemporaryForm form);

inline constexpr const char* kRenameNote =
    "note: the server does not rename over an existing file; from now on each old file is deleted "
    "just before its new one takes its place";

} // namespace qvn
