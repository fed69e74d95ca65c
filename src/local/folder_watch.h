#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qvn {

// Tells that something changed below a folder, from the kernel's inotify events: one watch per
// folder of the tree, kept up as folders are made, removed and moved in, out or about. It says
// only that something changed, never what: whoever follows it looks at the whole folder.
class FolderWatch {
  public:
    // Whether a change at a path (relative to the root, "/" between its parts) is to pass unseen,
    // such as the project's own files when they lie inside the folder.
    using Ignored = std::function<bool(std::string_view relativePath)>;

    // Watches every folder below root, links not followed. maxFolders caps the watches taken
    // from the user's limit (0: no cap of our own).
    FolderWatch(std::string root, std::size_t maxFolders, Ignored ignored);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Whether every folder is watched. Once it is not (a limit, a file system whose changes the
    // kernel does not see, the root gone), the watch tells nothing more; shortfall() says why.
    bool complete() const { return shortfall_.empty(); }
    const std::string& shortfall() const { return shortfall_; }
    const std::string& root() const { return root_; }
    std::size_t watchedFolders() const { return pathOf_.size(); }

    // Readable while events wait; for poll().
    int descriptor() const { return fd_; }
    // Takes the events that wait, keeping the watches up with the tree; true when any told of a
    // change that is not ignored. Never blocks.
    bool takeEvents();

  private:
    void watchTree(const std::string& relative);
    bool watchFolder(const std::string& relative);
    void forgetTree(const std::string& relative);
    void giveUp(std::string why);
    std::string diskPath(const std::string& relative) const;

    std::string root_;
    std::size_t maxFolders_;
    Ignored ignored_;
    int fd_ = -1;
    std::string shortfall_;
    std::unordered_map<int, std::string> pathOf_; // watch descriptor -> folder ("" for the root)
    std::map<std::string, int> watchOf_;          // ordered, so a folder's subtree is one range
};

} // namespace qvn
