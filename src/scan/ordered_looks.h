#pragma once

#include "local/site_boundary.h"
#include "local/site_file_looker.h"
#include "project/workspace.h"
#include "scan/checksum_pool.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace qvn {

// The looks at the chosen items of a list, for a pass that goes through the list in order: with
// more than one thread, taken from a pool that was asked for them ahead of the pass; on one
// thread, made here when the pass reaches them. Ahead of the pass, which items are chosen is
// decided early, so that choice (and the path) must not depend on what the pass does with the
// items before.
class OrderedLooks {
  public:
    // Whether item i is to be looked at; when it is, its path goes to path.
    using Chosen = std::function<bool(std::size_t i, std::string& path)>;

    // sideWork (when given) runs a piece at a time while the pass waits for the pool.
    OrderedLooks(Workspace& ws, const SiteBoundary& boundary, int threads, std::size_t count, Chosen chosen,
                 std::function<bool()> sideWork = {});

    // The look at item i when it is chosen. The pass gives every item that may be chosen, in
    // increasing order.
    std::optional<FileLook> look(std::size_t i);

  private:
    void askAhead(ChecksumPool& pool);
    // On the pass's own thread: window messages get through while a large file is read.
    FileLook lookHere(const std::string& path);

    Workspace& ws_;
    SiteFileLooker looker_;
    const std::size_t count_;
    const Chosen chosen_;
    const std::function<bool()> sideWork_;
    std::optional<ChecksumPool> pool_;
    const ChecksumPool::WhileWaiting waiting_;
    std::deque<std::size_t> asked_; // the items asked of the pool and not yet taken, in order
    std::size_t nextDecided_ = 0;
    std::string path_;
};

} // namespace qvn
