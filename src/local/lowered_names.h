#pragma once

#include "project/file_table.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace qvn {

// Where a name stored in lower case lies on a disk that tells upper and lower case apart: the
// first file or folder of the walk (breadth first, name order) whose lowered relative name it is.
// The local folder is walked on the first question only.
class LoweredNameFinder {
  public:
    explicit LoweredNameFinder(std::string localFolder) : localFolder_(std::move(localFolder)) {}

    // The full path of the file (or folder) stored as storedName; empty when there is none.
    std::string find(const std::string& storedName, bool folder);

  private:
    struct Found {
        std::unordered_map<std::string, std::string> files;
        std::unordered_map<std::string, std::string> folders;
    };

    std::string localFolder_;
    std::optional<Found> found_;
};

// Where a stored entry lies on the disk: localFolder + its name, or, when names are stored in lower
// case and that path does not exist, the spelling the disk has (ownPath when there is none).
std::string EntryPathOnDisk(const std::string& ownPath, const FileEntry& entry, bool toLowerCase,
                            LoweredNameFinder& lowered);

} // namespace qvn
