/*
 * Compares files on the server with the stamps recorded for them, takes the operations in conflict
 * out of a plan, and records new stamps. FindServerConflicts and RecordServerStamps each make a
 * FolderListings for the one call: askByName goes first and answers what it can in one request,
 * then find reads a folder's listing for whatever is still open. The conflicts found go to
 * HoldBack, and the stamps recorded in the table are what a later check compares against.
 */
#include "publish/server_stamps.h"

#include "publish/size_and_time_text.h"
#include "publish/upload_steps.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace qvn {
namespace {

constexpr std::int64_t kDay = 86400;

// A folder that holds more of the files looked for is listed rather than asked name by name.
constexpr std::size_t kAskedByNameInFolder = 16;

// Each folder's listing by name, read once, and what the server said of files asked by name. Only
// the calling session reads it.
class FolderListings {
  public:
    FolderListings(RemoteSession& session, const std::string& remoteFolder)
        : session_(session), remoteFolder_(remoteFolder)
    {
    }

    // Asks for the files among the entries by name, all at once, where their folder holds few of
    // them: no listing of a large folder for a change or two.
    SessionResult<> askByName(const std::vector<const FileEntry*>& entries)
    {
        std::map<std::string, std::vector<std::string>> byFolder;
        for (const FileEntry* entry : entries)
            if (!entry->folder) {
                std::string remote = RemotePath(remoteFolder_, entry->fileName);
                byFolder[FolderAndName(remote).first].push_back(std::move(remote));
            }
        std::vector<std::string> names;
        // The limit holds for each folder by itself: with 16 files in one folder and 17 in
        // another, the 16 are asked by name and the 17 are left to a single listing in find.
        for (auto& [folder, inFolder] : byFolder)
            if (inFolder.size() <= kAskedByNameInFolder)
                names.insert(names.end(), inFolder.begin(), inFolder.end());
        if (names.empty())
            return {};
        SessionResult<std::vector<std::optional<RemoteItem>>> files = session_.listedFiles(names);
        if (!files)
            return std::unexpected(files.error());
        // Answers belong to names by position, and the second bound covers an answer shorter than
        // the question. A name without an item is not stored, so find looks it up in the listing
        // instead.
        for (std::size_t i = 0; i < names.size() && i < files->size(); ++i)
            if (std::optional<RemoteItem>& item = (*files)[i]; item.has_value())
                askedByName_.emplace(std::move(names[i]), std::move(item.value()));
        return {};
    }

    // The entry's item as its folder lists it: nullptr where the listing lacks it. A failure where
    // the folder is there and cannot be listed; a folder that is gone lists as empty.
    SessionResult<const RemoteItem*> find(const FileEntry& entry)
    {
        const std::string remote = RemotePath(remoteFolder_, entry.fileName);
        // Only files are asked by name, so a folder entry goes on to the listing even if its path
        // is stored here.
        if (const auto asked = askedByName_.find(remote); asked != askedByName_.end() && !entry.folder)
            return &asked->second;
        const auto [folder, name] = FolderAndName(remote);
        // The failure of a listing is kept like a success, so a folder that could not be listed
        // gives the same error for its other entries without another request.
        auto [listed, first] = listings_.try_emplace(folder);
        if (first)
            listed->second = list(folder);
        if (!listed->second)
            return std::unexpected(listed->second.error());
        const auto item = listed->second->find(name);
        // The pointer reaches into a map of this object and stays good as long as the object
        // lives, since neither map drops or replaces what it holds.
        return item == listed->second->end() ? nullptr : &item->second;
    }

  private:
    using Listing = std::unordered_map<std::string, RemoteItem>;

    SessionResult<Listing> list(const std::string& folder)
    {
        SessionResult<std::vector<RemoteItem>> items = session_.listFolder(folder);
        if (!items) {
            // A failed listing does not tell whether the folder is gone, so the server is asked
            // once more. Only a clear Missing turns into an empty listing; otherwise the listing's
            // own error is returned, even when kindOf failed too.
            const SessionResult<RemoteKind> kind = session_.kindOf(folder);
            if (!kind || *kind != RemoteKind::Missing)
                return std::unexpected(items.error());
            items.emplace();
        }
        Listing listing;
        for (RemoteItem& item : *items)
            listing.emplace(item.name, std::move(item));
        return listing;
    }

    // Held by reference, so the session and the folder name must outlive this object.
    RemoteSession& session_;
    const std::string& remoteFolder_;
    std::map<std::string, SessionResult<Listing>> listings_;
    std::unordered_map<std::string, RemoteItem> askedByName_; // by remote path
};

// A negative time is unknown and counts as equal. A time at exactly midnight UTC is taken for one
// that gives the day only, and then just the days are compared: 172800 and 200000 both fall on day
// 2 and match, while 172800 and 259300 fall on days 2 and 3 and differ.
bool SameTime(std::int64_t recorded, std::int64_t now)
{
    if (recorded < 0 || now < 0 || recorded == now)
        return true;
    const bool dayOnly = recorded % kDay == 0 || now % kDay == 0;
    return dayOnly && recorded / kDay == now / kDay;
}

// The separator must follow the folder's name directly: "css\site.css" is inside "css", but
// "css2\a.css" is not, and neither is "css" itself.
bool IsInside(const std::string& name, const std::string& folder)
{
    return name.size() > folder.size() && name.starts_with(folder) && name[folder.size()] == '\\';
}

} // namespace

// The stamp is marked known even where the size or time is -1: it says that the server showed the
// item, not that the listing gave every figure.
ServerStamp StampOf(const RemoteItem& item)
{
    return {true, item.size, item.modified};
}

// An empty text means no change, which FindServerConflicts relies on. The present value comes
// first and the recorded one after "was"; when size and time both differ, "; " joins the two
// parts.
std::string ServerChange(const ServerStamp& recorded, const RemoteItem& now)
{
    if (now.kind == RemoteKind::Folder)
        return "a folder now";
    std::string change;
    if (now.size != recorded.size)
        change = BytesText(now.size) + ", was " + BytesText(recorded.size);
    if (!SameTime(recorded.modified, now.modified))
        change += (change.empty() ? "" : "; ") + std::string("modified ") + UtcTimeText(now.modified, true) +
                  ", was " + UtcTimeText(recorded.modified, true);
    return change;
}

// Without a known stamp there is nothing to compare, so such an entry passes unchecked, as does an
// operation told to override the server's change.
bool CheckedBySafeMode(const PlannedOperation& operation)
{
    const FileEntry& entry = operation.entry;
    const bool replaces = operation.action == PlannedAction::Send;
    const bool removes = operation.action == PlannedAction::Remove && entry.status == FileStatus::Remove;
    return (replaces || removes) && !entry.folder && entry.serverStamp.known &&
           !operation.overridesServerChange;
}

SessionResult<std::vector<ServerConflict>> FindServerConflicts(RemoteSession& session, const UploadPlan& plan,
                                                               const std::string& remoteFolder)
{
    std::vector<ServerConflict> conflicts;
    FolderListings listings(session, remoteFolder);
    std::vector<const FileEntry*> checked;
    // The pointers reach into the plan's operations, which must stay as they are until askByName
    // has returned.
    for (const PlannedOperation& operation : plan.operations)
        if (CheckedBySafeMode(operation))
            checked.push_back(&operation.entry);
    if (const SessionResult<> asked = listings.askByName(checked); !asked)
        return std::unexpected(asked.error());
    for (const PlannedOperation& operation : plan.operations) {
        if (!CheckedBySafeMode(operation))
            continue;
        const SessionResult<const RemoteItem*> item = listings.find(operation.entry);
        if (!item)
            return std::unexpected(item.error());
        // A file no longer on the server is no conflict, as there is nothing there to overwrite or
        // delete.
        if (!*item)
            continue;
        // The conflict carries the stamp the server shows now, not the recorded one.
        if (std::string change = ServerChange(operation.entry.serverStamp, **item); !change.empty())
            conflicts.push_back(
                {operation.index, operation.entry.fileName, std::move(change), StampOf(**item)});
    }
    return conflicts;
}

void HoldBack(UploadPlan& plan, const std::vector<ServerConflict>& conflicts)
{
    if (conflicts.empty())
        return;
    // A conflict also holds back the removal of each folder above its file, at any depth: one on
    // "css\img\a.png" keeps the removals of "css\img" and "css" out of the plan, while other files
    // in them can still go.
    const auto heldBack = [&](const PlannedOperation& operation) {
        return std::any_of(conflicts.begin(), conflicts.end(), [&](const ServerConflict& conflict) {
            return conflict.index == operation.index ||
                   (operation.action == PlannedAction::Remove && operation.entry.folder &&
                    IsInside(conflict.fileName, operation.entry.fileName));
        });
    };
    std::erase_if(plan.operations, heldBack);
}

std::size_t RecordServerStamps(FileTable& table, RemoteSession& session,
                               const std::vector<std::int32_t>& indices, const std::string& remoteFolder)
{
    FolderListings listings(session, remoteFolder);
    std::vector<const FileEntry*> recorded;
    recorded.reserve(indices.size());
    // The indices are not checked, so each must lie within the table. Its entries must not be
    // added to or moved while these pointers are in use; setting stamps in place below is fine.
    for (const std::int32_t index : indices)
        recorded.push_back(&table.entries[static_cast<std::size_t>(index)]);
    (void)listings.askByName(recorded); // what it could not tell, the listings tell
    std::size_t unrecorded = 0;
    for (const std::int32_t index : indices) {
        FileEntry& entry = table.entries[static_cast<std::size_t>(index)];
        const SessionResult<const RemoteItem*> item = listings.find(entry);
        // A file that was not found, or whose folder could not be listed, loses its old stamp, so
        // CheckedBySafeMode leaves it out next time rather than comparing it with outdated
        // figures.
        entry.serverStamp = item && *item ? StampOf(**item) : ServerStamp{};
        unrecorded += entry.serverStamp.known ? 0 : 1;
    }
    return unrecorded;
}

} // namespace qvn
