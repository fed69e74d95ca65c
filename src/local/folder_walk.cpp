/*
 * Lists a folder tree breadth first, with its own result as the queue: a cursor moves along
 * folders while the subfolders found are appended behind it. For each folder step() gets the
 * entries from ListFolder, which has LookAt tell their kinds, and deals them out to files,
 * folders, skipped or excluded. Positions tie the results together: a file holds its folder's
 * index, and with rules folderRules runs parallel to folders. While the walk runs, folders has
 * spare slots, so its end is lastIndex and not entries.size().
 */
#include "local/folder_walk.h"

#include "platform/ascii_text.h"
#include "platform/file_ops.h"
#include "platform/system_info.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace qvn {

namespace {

// The walk's lists start with room for 128 entries, double while small and then grow by a
// fixed step, so huge trees do not reserve twice what they need.
constexpr std::size_t kInitialListSize = 128;
// Compared with the last slot's index: that goes 127, 254, 508 and on to 65024 and 130048, then by
// 65535 to 195583.
constexpr std::size_t kDoublingLimit = 65535;

void ListStart(StringList& list)
{
    list.entries.assign(kInitialListSize, std::string());
    list.lastIndex = -1;
}

// Needs a list ListStart has prepared: on an empty vector size() - 1 would wrap round and the
// growth test would fail. The last slot stays free: of the first 128, index 127 is not filled
// before the list has grown to 255.
void ListAppend(StringList& list, std::string text)
{
    const std::size_t next = static_cast<std::size_t>(list.lastIndex) + 1; // 0 after -1
    if (next >= list.entries.size() - 1) {
        const std::size_t upper = list.entries.size() - 1;
        list.entries.resize((upper <= kDoublingLimit ? upper * 2 : upper + kDoublingLimit) + 1);
    }
    list.entries[next] = std::move(text);
    list.lastIndex = static_cast<int>(next);
}

enum class EntryKind { Folder, File, Other, Unseen };

struct FolderEntry {
    std::string name;
    EntryKind kind;
    std::string reason; // why an Unseen entry could not be looked at
};

// The kind of an entry, following links; a broken link is Other. With a boundary, a link is taken
// only where the boundary allows it.
FolderEntry LookAt(int folderHandle, const std::string& folder, const dirent& entry,
                   const SiteBoundary* boundary)
{
    FolderEntry found{entry.d_name, EntryKind::Other, {}};
    // The directory's own record settles plain folders and files without a further system call;
    // only links and entries of unknown type need a closer look.
    if (entry.d_type == DT_DIR || entry.d_type == DT_REG) {
        found.kind = entry.d_type == DT_DIR ? EntryKind::Folder : EntryKind::File;
        return found;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return found;
    if (boundary) {
        const SiteBoundary::Sighting sighting = boundary->look(folder + found.name);
        using Kind = SiteBoundary::Sighting::Kind;
        found.kind = sighting.kind == Kind::Folder   ? EntryKind::Folder
                     : sighting.kind == Kind::File   ? EntryKind::File
                     : sighting.kind == Kind::Unseen ? EntryKind::Unseen
                                                     : EntryKind::Other;
        found.reason = sighting.reason;
        return found;
    }
    struct stat info;
    // Flags of 0 follow the link, so the kind is the target's. ENOENT is a broken link or an entry
    // deleted since the listing; another error, such as ELOOP for links in a circle, makes it
    // Unseen.
    if (::fstatat(folderHandle, entry.d_name, &info, 0) != 0) {
        if (errno != ENOENT) {
            found.kind = EntryKind::Unseen;
            found.reason = SystemErrorText(errno);
        }
        return found;
    }
    found.kind = S_ISDIR(info.st_mode)   ? EntryKind::Folder
                 : S_ISREG(info.st_mode) ? EntryKind::File
                                         : EntryKind::Other;
    return found;
}

using FolderIdentity = std::pair<dev_t, ino_t>;

// The folder's files and subfolders (and what could not be looked at) in byte order of their
// names; empty when it was listed before. A folder that cannot be listed goes to skipped.
std::vector<FolderEntry> ListFolder(const std::string& folder, std::set<FolderIdentity>& walked,
                                    const SiteBoundary* boundary, std::vector<WalkSkip>* skipped)
{
    std::vector<FolderEntry> found;
    const auto skip = [&](int error) {
        if (skipped && error != ENOENT)
            skipped->push_back({RemovePathSeparator(folder), SystemErrorText(error)});
    };
    const std::unique_ptr<DIR, int (*)(DIR*)> search(::opendir(DiskPath(folder).c_str()), ::closedir);
    if (!search) {
        skip(errno);
        return found;
    }
    struct stat identity;
    const int handle = ::dirfd(search.get());
    if (::fstat(handle, &identity) != 0) {
        skip(errno);
    } else if (walked.emplace(identity.st_dev, identity.st_ino).second) {
        // readdir returns null both at the end and on an error, and only errno tells them apart;
        // it is cleared again after an entry because LookAt may have set it.
        errno = 0;
        while (const dirent* entry = ::readdir(search.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == ".." ||
                (boundary && boundary->isOwnEntry(identity.st_dev, identity.st_ino, name)))
                continue;
            FolderEntry looked = LookAt(handle, folder, *entry, boundary);
            if (looked.kind != EntryKind::Other)
                found.push_back(std::move(looked));
            errno = 0;
        }
        // A listing cut short hides what it did not deliver: the folder is passed over whole.
        if (errno != 0) {
            skip(errno);
            found.clear();
        }
    }
    std::sort(found.begin(), found.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return found;
}

} // namespace

// A "\" separates the parts of a stored path, so a file named "a\b" would read as b in folder a.
bool IsStorableName(std::string_view name)
{
    return !HasControlCharacter(name) && name.find('\\') == std::string_view::npos && IsValidUtf8(name);
}

// Starts the shared numbering: index 0 of folders and of folderRules is the start folder. If its
// rules cannot be read, the first step() returns false, with files empty and the start folder
// still listed.
FolderWalk::FolderWalk(const std::string& startFolder, bool keepSkipped, const SiteBoundary* boundary,
                       SiteRules* rules, bool rulesForFiles)
    : keepSkipped_(keepSkipped), boundary_(boundary), rules_(rules), rulesForFiles_(rulesForFiles)
{
    ListStart(folders);
    ListAppend(folders, AddPathSeparator(startFolder));
    if (rules_) {
        folderRules.push_back(&rules_->top());
        // Without its rules nothing in the folder is known to be the site's.
        if (!rules_->top().unreadable.empty()) {
            if (keepSkipped_)
                skipped.push_back({RemovePathSeparator(startFolder), rules_->top().unreadable});
            StringListTrim(folders);
            done_ = true;
        }
    }
}

bool FolderWalk::step()
{
    if (done_)
        return false;
    if (cursor_ > folders.lastIndex) {
        StringListTrim(folders);
        done_ = true;
        return false;
    }
    // Copied: appending may move the list's storage.
    const std::string folder = folders.entries[static_cast<std::size_t>(cursor_)];
    std::vector<WalkSkip>* skips = keepSkipped_ ? &skipped : nullptr;
    // Taken before the loop, as takeFolder adds to folderRules meanwhile. Only the list of
    // pointers may move then; rules_ has to keep the Folder objects in place.
    const SiteRules::Folder* here = rules_ ? folderRules[static_cast<std::size_t>(cursor_)] : nullptr;
    for (FolderEntry& entry : ListFolder(folder, walked_, boundary_, skips)) {
        // The name is judged before the kind, so an entry both unstorable and unseen is reported
        // once, for its name.
        if (!IsStorableName(entry.name)) {
            if (skips)
                skips->push_back({folder + entry.name, std::string(kUnstorableNameReason)});
        } else if (entry.kind == EntryKind::Unseen) {
            if (skips)
                skips->push_back({folder + entry.name, std::move(entry.reason)});
        } else if (entry.kind == EntryKind::Folder) {
            if (rules_ && !takeFolder(folder, entry.name))
                continue;
            ListAppend(folders, folder + entry.name + "\\");
        } else {
            if (rules_ && rulesForFiles_) {
                const RuleVerdict verdict = rules_->verdict(*here, entry.name, false);
                if (verdict.excluded()) {
                    excluded.push_back({folder + entry.name, verdict.rule, false});
                    continue;
                }
            }
            files.push_back({cursor_, std::move(entry.name)});
        }
    }
    // If folder 0 holds a and b, they become 1 and 2, and a's subfolder c becomes 3, listed after
    // b.
    ++cursor_;
    return true;
}

// Exclusion is tested first, so an excluded folder whose rules are unreadable counts as excluded.
// On true the folder has its place in folderRules, and step() must append it to folders before
// trying the next, or the indices drift apart.
bool FolderWalk::takeFolder(const std::string& folder, const std::string& name)
{
    const SiteRules::Folder& above = *folderRules[static_cast<std::size_t>(cursor_)];
    const SiteRules::Folder& found = rules_->enter(above, name, DiskPath(folder + name));
    if (found.excludedBy) {
        excluded.push_back({folder + name, found.excludedBy, true});
        return false;
    }
    if (!found.unreadable.empty()) {
        if (keepSkipped_)
            skipped.push_back({folder + name, found.unreadable});
        return false;
    }
    folderRules.push_back(&found);
    return true;
}

// Walks without rules, so nothing is excluded. files and folders are replaced, while the skips are
// added to what skipped already holds.
bool WalkFolder(const std::string& startFolder, std::vector<FoundFile>& files, StringList& folders,
                std::vector<WalkSkip>* skipped, const SiteBoundary* boundary)
{
    FolderWalk walk(startFolder, skipped != nullptr, boundary);
    while (walk.step()) {
    }
    files = std::move(walk.files);
    folders = std::move(walk.folders);
    if (skipped)
        skipped->insert(skipped->end(), std::make_move_iterator(walk.skipped.begin()),
                        std::make_move_iterator(walk.skipped.end()));
    return !files.empty();
}

// The index holds only for the folders list of the same walk; its paths end in a separator, so
// none is added.
std::string FoundFilePath(const StringList& folders, const FoundFile& file)
{
    return folders.entries[static_cast<std::size_t>(file.folder)] + file.name;
}

} // namespace qvn
