#pragma once

#include "local/site_boundary.h"
#include "platform/file_ops.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace qvn {

// What looking at one path below the local folder and opening it told: how the boundary sees it,
// how opening it went when the boundary saw a file, and the open file's kind, size and time.
struct SiteFileLook {
    SiteBoundary::Sighting sighting;
    bool notRegular = false; // opened as a FIFO, socket or device
    int openError = 0;       // errno of a failed open of what the boundary saw as a file
    bool hasFacts = false;
    FileFacts facts;
};

// Looks at paths the way SiteBoundary::look and OpenSiteFile do, one after another, mostly in the
// same folder. The last folder is resolved once and held open, so a file whose own name is no link
// costs one query relative to that folder, not the resolving of every part of its path again.
// Anything else (a link, a folder that cannot be entered, a failure) is looked at by full path, so
// the outcome and its error are those of SiteBoundary::look. One looker per thread.
class SiteFileLooker {
  public:
    explicit SiteFileLooker(const SiteBoundary& boundary) : boundary_(boundary) {}

    // The open file when the look is a regular file with facts; invalid otherwise.
    OwnedFile look(const std::string& path, SiteFileLook& look);

  private:
    bool enterFolder(std::string_view folder);
    OwnedFile lookByFullPath(const std::string& path, SiteFileLook& look) const;

    const SiteBoundary& boundary_;
    std::string folder_;        // the folder part of the last path, as given
    bool folderInside_ = false; // it resolved to a folder the boundary lets in, held open here
    OwnedFile folderHandle_;
    dev_t folderDevice_ = 0;
    ino_t folderInode_ = 0;
};

} // namespace qvn
