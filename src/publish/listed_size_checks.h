#pragma once

#include "publish/upload_lane.h"
#include "publish/upload_plan.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qvn {

// Files sent whose sizes are checked from one listing of their folder (a transport where a size
// costs about what a put costs): each file's result waits here, its entry not yet done, until the
// folder is due, once no operation of the plan in that folder is under way or still to start.
class ListedSizeChecks {
  public:
    // wanted: the run checks sizes this way at all.
    ListedSizeChecks(const UploadPlan& plan, const std::string& remoteFolder, bool wanted);

    bool empty() const { return held_.empty(); }
    // A file's result, held back until its folder's listing.
    void hold(JobResult done);
    // The listing of a folder that is due (its files' remote paths with it), taken off the list;
    // none while each folder still has work ahead. nextToStart: the first operation that will
    // still start, if any.
    std::optional<Job> takeDue(const std::vector<std::size_t>& inFlight,
                               std::optional<std::size_t> nextToStart);
    // The held results of the folder listed, with the outcome of each check.
    std::vector<JobResult> checked(const JobResult& listed);
    // Every result still held, failed: no connection is left to list their folders.
    std::vector<JobResult> failAll();

  private:
    const UploadPlan& plan_;
    std::vector<std::string> folderOf_;           // of each send in the plan, by position
    std::map<std::string, std::size_t> lastSend_; // the last position of a send in each folder
    std::map<std::string, std::vector<JobResult>> held_;
    std::set<std::string> listing_; // taken as due, their results not yet checked
};

} // namespace qvn
