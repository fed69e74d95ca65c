/*
 * EntryPathOnDisk tries the stored path first and asks the finder only when that fails; the finder
 * walks the folder once and answers from its two maps, so a file made after that walk is not
 * found.
 */
#include "local/lowered_names.h"

#include "local/folder_walk.h"
#include "local/unicode_text.h"
#include "platform/file_ops.h"
#include "platform/string_list.h"
#include "platform/system_info.h"

namespace qvn {

std::string LoweredNameFinder::find(const std::string& storedName, bool folder)
{
    if (!found_) {
        found_.emplace();
        std::vector<FoundFile> files;
        StringList folders;
        WalkFolder(localFolder_, files, folders);
        // One more for the separator: a local folder of 9 characters skips 10, which holds only
        // while localFolder_ has no separator at its end.
        const std::size_t skipped = localFolder_.size() + 1;
        for (const FoundFile& file : files) {
            const std::string path = FoundFilePath(folders, file);
            // emplace leaves a key that is there, so of A.txt and a.txt the one walked first
            // stays.
            found_->files.emplace(LowerCase(path.substr(skipped)), path);
        }
        for (int i = 1; i <= folders.lastIndex; ++i) {
            const std::string path = RemovePathSeparator(folders.entries[static_cast<std::size_t>(i)]);
            found_->folders.emplace(LowerCase(path.substr(skipped)), path);
        }
    }
    const auto& names = folder ? found_->folders : found_->files;
    const auto match = names.find(storedName);
    return match == names.end() ? std::string() : match->second;
}

std::string EntryPathOnDisk(const std::string& ownPath, const FileEntry& entry, bool toLowerCase,
                            LoweredNameFinder& lowered)
{
    if (!toLowerCase || (entry.folder ? FolderExists(ownPath) : FileExists(ownPath)))
        return ownPath;
    const std::string onDisk = lowered.find(entry.fileName, entry.folder);
    return onDisk.empty() ? ownPath : onDisk;
}

} // namespace qvn
