/*
 * Decides which entries below the local folder are excluded and which server paths are protected,
 * by matching "/"-separated paths against rule lists. SiteRules keeps a tree of visited folders:
 * entering one settles whether it is excluded, reads its rules file if not, and links it to the
 * nearest folder with rules. A verdict follows those links upward and ends with the project's
 * list. A folder is entered through the one above it, which folderNamed does by recursion.
 * ServerProtection stands apart and works on path text and a single list.
 */
#include "local/site_rules.h"

#include "local/unicode_text.h"
#include "platform/file_ops.h"
#include "platform/path_names.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qvn {

namespace {

// A rules file larger than this is no list of patterns; reading it whole would only cost memory.
constexpr std::int64_t kLargestRulesFile = 1 << 20;

std::string RulesFileUnreadable(const std::string& reason)
{
    return "its " + std::string(kRulesFileName) + " cannot be read (" + reason +
           "); nothing in the folder is taken until it can be";
}

} // namespace

std::string RulePath(std::string_view stored, bool foldCase)
{
    // Must give the same text as the key enter builds, since folderNamed looks folders up by it:
    // "Img\Old" with foldCase gives "img/old".
    std::string path = foldCase ? LowerCase(stored) : std::string(stored);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

SiteRules::SiteRules(const std::string& localFolder, RuleList projectRules, bool foldCase,
                     std::function<std::string(const std::string&)> diskFolderOf)
    : localFolder_(RemovePathSeparator(localFolder)), project_(std::move(projectRules)), foldCase_(foldCase),
      diskFolderOf_(std::move(diskFolderOf))
{
    top_ = &add("", nullptr);
    readRules(*top_, DiskPath(localFolder_));
}

// The key must be new to folders_: a refused emplace would destroy the folder just made and leave
// the returned reference dangling. Folders are held by pointer, so references and the links
// between them outlive a rehash of the map.
SiteRules::Folder& SiteRules::add(std::string key, const Folder* above)
{
    auto folder = std::make_unique<Folder>();
    folder->path = key;
    folder->above = above;
    folder->nearestRules = above ? above->nearestRules : nullptr;
    Folder& added = *folder;
    folders_.emplace(std::move(key), std::move(folder));
    return added;
}

void SiteRules::readRules(Folder& folder, const std::string& diskFolder)
{
    const std::string path = AddPathSeparator(diskFolder) + std::string(kRulesFileName);
    struct stat info;
    // A folder that cannot be searched (or a path too long) cannot be walked either: the walk
    // tells of it in its own words.
    if (::stat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        return; // a folder of that name is no rules file
    // A FIFO or device would make the read wait or never end.
    if (!S_ISREG(info.st_mode)) {
        folder.unreadable = RulesFileUnreadable("not a plain file");
        return;
    }
    auto bytes = FileReadAll(path, kLargestRulesFile);
    if (!bytes) {
        // A file that vanished between the stat and the read counts as no rules file.
        if (bytes.error() != ENOENT)
            folder.unreadable = RulesFileUnreadable(std::strerror(bytes.error()));
        return;
    }
    const std::string source =
        folder.path.empty() ? std::string(kRulesFileName) : folder.path + "/" + std::string(kRulesFileName);
    folder.own = std::make_unique<RuleList>(source, folder.path, foldCase_);
    folder.own->addText(*bytes);
    // An empty list leaves the link inherited from the folder above in place, so verdict skips
    // this folder.
    if (!folder.own->empty())
        folder.nearestRules = &folder;
}

const SiteRules::Folder& SiteRules::enter(const Folder& above, std::string_view name,
                                          const std::string& diskFolder)
{
    std::string key = above.path;
    if (!key.empty())
        key += '/';
    key += foldCase_ ? LowerCase(name) : std::string(name);
    if (const auto known = folders_.find(key); known != folders_.end())
        return *known->second;
    // Judged by the folders above before its own file is read, so a folder's own rules cannot
    // exclude it or take it back. If above is itself excluded, its rule comes back here and is
    // passed down.
    const RuleVerdict verdict = this->verdict(above, name, true);
    Folder& folder = add(std::move(key), &above);
    folder.excludedBy = verdict.excluded() ? verdict.rule : nullptr;
    // Below a folder whose rules file could not be read, no further rules files are read; the
    // reason is handed down instead.
    if (!folder.excludedBy && above.unreadable.empty())
        readRules(folder, diskFolder);
    else if (!above.unreadable.empty())
        folder.unreadable = above.unreadable;
    return folder;
}

const SiteRules::Folder& SiteRules::folderNamed(std::string_view stored)
{
    if (stored.empty())
        return *top_;
    if (lastNamed_ && stored == lastNamedStored_)
        return *lastNamed_;
    const Folder* folder = nullptr;
    if (const auto known = folders_.find(RulePath(stored, foldCase_)); known != folders_.end()) {
        folder = known->second.get();
    } else {
        const auto split = stored.rfind('\\');
        // For "a\b\c" this asks for "a\b", then "a", then the top, and enters the missing ones on
        // the way back. The inner calls overwrite lastNamed_, so it is set after them.
        const Folder& above =
            folderNamed(split == std::string_view::npos ? std::string_view() : stored.substr(0, split));
        const std::string storedName(stored);
        const std::string disk =
            diskFolderOf_ ? diskFolderOf_(storedName) : AddPathSeparator(localFolder_) + storedName;
        folder = &enter(above, split == std::string_view::npos ? stored : stored.substr(split + 1),
                        DiskPath(disk));
    }
    lastNamed_ = folder;
    lastNamedStored_ = stored;
    return *folder;
}

RuleVerdict SiteRules::verdict(const Folder& in, std::string_view name, bool isFolder)
{
    if (in.excludedBy)
        return {in.excludedBy};
    if (!in.nearestRules && project_.empty())
        return {};
    // The buffer is a member shared by all calls, so calls on one SiteRules must not overlap.
    text_ = in.path;
    if (!text_.empty())
        text_ += '/';
    const std::size_t nameStart = text_.size();
    if (foldCase_)
        text_ += LowerCase(name);
    else
        text_ += name;
    // The first list with a matching rule decides, so a deeper "!" beats a shallower exclusion.
    // With rules in "a" and the top only, an entry of "a/b" is tried against "a", then the top.
    for (const Folder* folder = in.nearestRules; folder;
         folder = folder->above ? folder->above->nearestRules : nullptr) {
        if (const IgnoreRule* rule = folder->own->lastMatch(text_, nameStart, isFolder))
            return {rule};
    }
    return {project_.lastMatch(text_, nameStart, isFolder)};
}

RuleVerdict SiteRules::verdictOf(std::string_view stored, bool isFolder)
{
    const auto split = stored.rfind('\\');
    if (split == std::string_view::npos)
        return verdict(*top_, stored, isFolder);
    const Folder& in = folderNamed(stored.substr(0, split));
    return verdict(in, stored.substr(split + 1), isFolder);
}

const IgnoreRule* ServerProtection::protectedBy(std::string_view stored, bool isFolder) const
{
    if (rules_.empty())
        return nullptr;
    const std::string path = RulePath(stored, false);
    // A folder above that is protected protects all of it; a "!" cannot take a part of it back.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        // For "a\b\c.txt" this tries "a" and "a/b" as folders before the whole path. Without a "/"
        // rfind gives npos, and adding 1 wraps to 0, the start of the name.
        const std::string_view folder = std::string_view(path).substr(0, slash);
        const IgnoreRule* rule = rules_.lastMatch(folder, folder.rfind('/') + 1, true);
        if (rule && !rule->negated)
            return rule;
    }
    const IgnoreRule* rule = rules_.lastMatch(path, path.rfind('/') + 1, isFolder);
    return rule && !rule->negated ? rule : nullptr;
}

bool ServerProtection::mayHoldProtected(std::string_view storedFolder) const
{
    if (protectedBy(storedFolder, true))
        return true;
    const std::string folder = RulePath(storedFolder, false) + "/";
    for (const IgnoreRule& rule : rules_.rules()) {
        if (rule.negated)
            continue;
        if (rule.anyDepth)
            return true;
        // An anchored rule reaches below the folder when its literal start and the folder's path
        // agree as far as both go.
        const std::string_view literal = std::string_view(rule.pattern).substr(0, rule.literal);
        const std::size_t common = std::min(literal.size(), folder.size());
        // With the literal "data/up", the folder "data/" agrees over its 5 bytes and may hold a
        // match, while "database/" differs at the fifth byte.
        if (literal.substr(0, common) == std::string_view(folder).substr(0, common))
            return true;
    }
    return false;
}

std::string ProjectRulesSource(const std::string& projectPath, const std::string& key)
{
    return (projectPath.empty() ? "project" : FileNamePart(projectPath)) + " [" + key + "]";
}

ServerProtection ProjectProtection(const ProjectSettings& settings)
{
    return ServerProtection(ProjectRuleList(settings.protectPatterns,
                                            ProjectRulesSource(settings.projectPath, "protect"), false));
}

} // namespace qvn
