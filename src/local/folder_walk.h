#pragma once

#include "local/site_boundary.h"
#include "local/site_rules.h"
#include "platform/string_list.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qvn {

// A file the walk found: the index of its folder in the folder list, and its name. Kept apart,
// so a large tree does not hold the folder's path once per file.
struct FoundFile {
    std::int32_t folder;
    std::string name;
};

// Lists every file and folder below startFolder, breadth first, each folder's entries in byte
// order of their names. Folder paths are the start folder with its separator, then the stored
// form of the rest ("\" between parts): "/home/u/site/" is index 0 of folders, then
// "/home/u/site/a\", "/home/u/site/a\b\"; the file "/home/u/site/a\x" is folder 1 and name "x"
// (FoundFilePath). A folder reached again (through a link, same device and inode) is listed but not walked
// again, so a link loop ends. Only files and folders are listed; sockets, pipes and devices are not site
// content. Returns true when at least one file was found.
//
// What the walk passes over goes to skipped, when given, with the reason: a name that cannot be
// stored (a control character, a "\", not valid UTF-8), a folder that cannot be listed, an entry
// that cannot be looked at; nothing below such a folder is listed. With a boundary, a link that
// leads out of it is passed over too (unless it allows that), and the project's own files are
// not listed at all.
struct WalkSkip {
    std::string path;
    std::string reason;
};
inline constexpr std::string_view kUnstorableNameReason =
    "a name with a control character, \"\\\" or bytes that are not UTF-8 cannot be stored; rename it";
bool WalkFolder(const std::string& startFolder, std::vector<FoundFile>& files, StringList& folders,
                std::vector<WalkSkip>* skipped = nullptr, const SiteBoundary* boundary = nullptr);

// A path the rules exclude, with the rule; the walk does not look into an excluded folder.
struct WalkExclusion {
    std::string path;
    const IgnoreRule* rule;
    bool folder;
};

// The walk of WalkFolder one folder at a time, for a caller with other work to do in between. Once
// step() returns false, the lists are what WalkFolder gives.
//
// With rules, an excluded folder is neither listed nor walked and goes to excluded, and so does a
// folder whose rules file cannot be read, to skipped. Files are held against the rules only with
// rulesForFiles; otherwise the caller asks the rules about those it wants (folderRules tells the
// rules of each listed folder, by its index).
class FolderWalk {
  public:
    FolderWalk(const std::string& startFolder, bool keepSkipped, const SiteBoundary* boundary,
               SiteRules* rules = nullptr, bool rulesForFiles = false);

    // Lists the next folder; false when there is none left.
    bool step();

    std::vector<FoundFile> files;
    StringList folders;
    std::vector<WalkSkip> skipped;
    std::vector<WalkExclusion> excluded;
    std::vector<const SiteRules::Folder*> folderRules;

  private:
    // Whether the subfolder name of folder is walked; false for one the rules exclude.
    bool takeFolder(const std::string& folder, const std::string& name);

    bool keepSkipped_;
    const SiteBoundary* boundary_;
    SiteRules* rules_;
    bool rulesForFiles_;
    std::set<std::pair<dev_t, ino_t>> walked_; // folders listed, by device and inode
    int cursor_ = 0;
    bool done_ = false;
};

// The full path of a found file.
std::string FoundFilePath(const StringList& folders, const FoundFile& file);

// False for a name with a control character or a "\", or one that is not valid UTF-8.
bool IsStorableName(std::string_view name);

} // namespace qvn
