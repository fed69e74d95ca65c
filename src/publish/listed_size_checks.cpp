/*
 * Holds back the results of sent files until one listing of their folder can settle them all. The
 * constructor notes the folder of each send; hold files a result under it, takeDue turns a
 * finished folder into a listing job, and checked or failAll hands the results back.
 */
#include "publish/listed_size_checks.h"

#include <algorithm>

namespace qvn {

ListedSizeChecks::ListedSizeChecks(const UploadPlan& plan, const std::string& remoteFolder, bool wanted)
    : plan_(plan)
{
    // Unwanted, folderOf_ stays empty, and hold would throw at its at(), so it may be called only
    // on a run that wants these checks.
    if (!wanted)
        return;
    folderOf_.resize(plan.operations.size());
    for (std::size_t position = 0; position < plan.operations.size(); ++position) {
        const PlannedOperation& operation = plan.operations[position];
        if (operation.action != PlannedAction::Send)
            continue;
        folderOf_[position] = FolderAndName(RemotePath(remoteFolder, operation.entry.fileName)).first;
        // Positions rise, so a later send overwrites an earlier one and the folder's last position
        // remains.
        lastSend_[folderOf_[position]] = position;
    }
}

void ListedSizeChecks::hold(JobResult done)
{
    const std::string folder = folderOf_.at(done.job.position);
    held_[folder].push_back(std::move(done));
}

std::optional<Job> ListedSizeChecks::takeDue(const std::vector<std::size_t>& inFlight,
                                             std::optional<std::size_t> nextToStart)
{
    for (const auto& [folder, results] : held_) {
        if (listing_.contains(folder))
            continue;
        // With the last send at 7, a nextToStart of 7 keeps the folder waiting; 8 lets it through
        // unless one of its sends is still in flight.
        if (nextToStart && lastSend_.at(folder) >= *nextToStart)
            continue;
        const bool busy = std::any_of(inFlight.begin(), inFlight.end(), [&](std::size_t position) {
            return position < folderOf_.size() && plan_.operations[position].action == PlannedAction::Send &&
                   folderOf_[position] == folder;
        });
        if (busy)
            continue;
        // Keeps the next call from handing out the same folder again. The results stay in held_
        // until checked collects them.
        listing_.insert(folder);
        Job job;
        job.folderToList = folder;
        for (const JobResult& done : results)
            if (done.sizeLeftToListing) // each held result has one
                job.filesListed.push_back(*done.sizeLeftToListing);
        return job;
    }
    return std::nullopt;
}

std::vector<JobResult> ListedSizeChecks::checked(const JobResult& listed)
{
    if (!listed.job.folderToList)
        return {};
    const std::string& folder = *listed.job.folderToList;
    std::vector<JobResult> results = std::move(held_.at(folder));
    held_.erase(folder);
    listing_.erase(folder);
    // The path put into filesListed by takeDue is the key here too, so listedSizes must hold an
    // entry for each of them.
    for (JobResult& done : results)
        if (done.sizeLeftToListing)
            done.result = HeldInFull(plan_.operations[done.job.position].entry,
                                     listed.listedSizes.at(*done.sizeLeftToListing));
    return results;
}

std::vector<JobResult> ListedSizeChecks::failAll()
{
    std::vector<JobResult> results;
    for (auto& [folder, held] : held_)
        for (JobResult& done : held) {
            done.result = std::unexpected(StepFailure{plan_.operations[done.job.position].entry.fileName +
                                                          " was sent, but no connection was left to check "
                                                          "its size; it is sent again in the next run",
                                                      false, std::nullopt});
            results.push_back(std::move(done));
        }
    held_.clear();
    listing_.clear();
    return results;
}

} // namespace qvn
