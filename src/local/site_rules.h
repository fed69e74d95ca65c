#pragma once

#include "local/ignore_rules.h"
#include "project/project_settings.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qvn {

// The rules files Update reads: one in the local folder and in any folder below it.
inline constexpr std::string_view kRulesFileName = ".qvnignore";

// Whether a rule decided, and which: an excluding rule, or a "!" rule that took the path back.
struct RuleVerdict {
    const IgnoreRule* rule = nullptr;
    bool excluded() const { return rule && !rule->negated; }
};

// What the rules exclude below the local folder, as git decides it for .gitignore files: the rules
// file of a folder holds for it and everything below it, a deeper file's rules before a shallower
// one's, the project's own list last. A folder that is excluded is never looked into, so its rules
// file is not read and nothing below it can be taken back.
//
// Paths are relative to the local folder in the stored form ("\" between parts). With foldCase
// (names stored in lower case) rules match regardless of case.
class SiteRules {
  public:
    // The rules that hold in one folder.
    struct Folder {
        std::string path;                       // "/" between parts, lowered with foldCase; "" at the top
        const Folder* above = nullptr;          // the folder it lies in
        std::unique_ptr<RuleList> own;          // its rules file's rules, when it has one
        const Folder* nearestRules = nullptr;   // this folder or the nearest above it with rules
        const IgnoreRule* excludedBy = nullptr; // the rule that excludes it, or a folder above it
        std::string unreadable;                 // why its rules file could not be read
    };

    // diskFolderOf: where a stored folder name lies on the disk, when that is not simply the local
    // folder and the name (names stored in lower case).
    SiteRules(const std::string& localFolder, RuleList projectRules, bool foldCase,
              std::function<std::string(const std::string&)> diskFolderOf = {});
    SiteRules(const SiteRules&) = delete;
    SiteRules& operator=(const SiteRules&) = delete;

    const Folder& top() const { return *top_; }
    // The folder name of above, which lies at diskFolder; its rules file is read on the first visit
    // unless the folder is excluded.
    const Folder& enter(const Folder& above, std::string_view name, const std::string& diskFolder);
    // A folder by its stored name, entered from the top down.
    const Folder& folderNamed(std::string_view stored);

    // name in the folder in: a file or a folder.
    RuleVerdict verdict(const Folder& in, std::string_view name, bool isFolder);
    // A stored name, with the folders above it.
    RuleVerdict verdictOf(std::string_view stored, bool isFolder);

    bool foldsCase() const { return foldCase_; }
    const RuleList& projectRules() const { return project_; }

  private:
    Folder& add(std::string key, const Folder* above);
    void readRules(Folder& folder, const std::string& diskFolder);

    std::string localFolder_;
    RuleList project_;
    bool foldCase_;
    std::function<std::string(const std::string&)> diskFolderOf_;
    std::unordered_map<std::string, std::unique_ptr<Folder>> folders_; // by path
    Folder* top_ = nullptr;
    const Folder* lastNamed_ = nullptr; // folderNamed's last answer, for entries of one folder in a row
    std::string lastNamedStored_;
    std::string text_; // the path being matched
};

// A path as the rules see it: "/" between parts, lowered with foldCase.
std::string RulePath(std::string_view stored, bool foldCase);

// Server paths no run deletes or replaces, relative to the remote folder: a path is protected when
// a rule of the list says so for it or for a folder above it.
class ServerProtection {
  public:
    ServerProtection() : rules_("", "", false) {}
    explicit ServerProtection(RuleList rules) : rules_(std::move(rules)) {}
    // stored: relative, "\" or "/" between parts. The rule that protects it, or null.
    const IgnoreRule* protectedBy(std::string_view stored, bool isFolder) const;
    // Whether a folder holds (or is) a protected path, as far as the rules can tell without a
    // listing: true when it is protected, or a rule could protect something below it.
    bool mayHoldProtected(std::string_view storedFolder) const;
    bool empty() const { return rules_.empty(); }

  private:
    RuleList rules_;
};

// The source a project's own patterns are told by: "site.qvn [exclude]".
std::string ProjectRulesSource(const std::string& projectPath, const std::string& key);
// The server paths the project protects (its protect patterns, matched as written).
ServerProtection ProjectProtection(const ProjectSettings& settings);

} // namespace qvn
