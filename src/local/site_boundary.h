#pragma once

#include "platform/file_ops.h"

#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qvn {

// What Update may take from the disk below the local folder: only what it can see, only what lies
// inside the local folder (unless the project allows links out of it), and never the project's own
// files (the project file, its log, its lock and the temporaries of its saves), wherever they lie.
class SiteBoundary {
  public:
    SiteBoundary(const std::string& localFolder, bool followLinksOutside,
                 const std::vector<std::string>& ownFiles);

    // One path below the local folder as Update sees it. Gone is only "does not exist" (or no file
    // or folder any more: a FIFO, socket or device, or one of the project's own files); any other
    // failure is Unseen, with the outermost place that could not be looked at and why.
    struct Sighting {
        enum class Kind { File, Folder, Gone, Unseen };
        Kind kind = Kind::Gone;
        std::string unseenAt; // a full path in the program's form
        std::string reason;
    };
    Sighting look(const std::string& path) const;

    // For the walk, which knows the folder it lists: whether name in that folder is one of the
    // project's own files or a temporary of their saves.
    bool isOwnEntry(dev_t folderDevice, ino_t folderInode, std::string_view name) const;
    // Whether the file with this device and inode is one of the project's own files.
    bool isOwnFile(dev_t device, ino_t inode) const { return ownFiles_.contains({device, inode}); }
    // Whether a link that resolves to target (a disk path) may be followed; false with a reason.
    bool mayFollow(const std::string& target) const;
    bool followsLinksOutside() const { return followLinksOutside_; }

  private:
    Sighting unseen(const std::string& path, int error) const;

    std::string localFolder_; // as the project names it
    std::string root_;        // the local folder resolved, with its "/"; empty when it cannot be
    bool followLinksOutside_;
    std::set<std::pair<dev_t, ino_t>> ownFiles_;
    struct OwnFolder {
        dev_t device;
        ino_t inode;
        std::string name; // an own file in that folder; its save temporaries lie beside it
    };
    std::vector<OwnFolder> ownFolders_;
};

inline constexpr std::string_view kLinkOutsideReason = "a link to a place outside the local folder";

// Opens a file for reading without waiting on it: a FIFO, socket or device gives an invalid handle
// with notRegular set, anything else that fails leaves errno. With facts, what the open file's
// query told goes there.
OwnedFile OpenSiteFile(const std::string& path, bool& notRegular, FileFacts* facts = nullptr);
// The same for name in the folder open as folderHandle, never following a link at name: one that
// fails with ELOOP.
OwnedFile OpenSiteFileAt(int folderHandle, const char* name, bool& notRegular, FileFacts* facts);

} // namespace qvn
