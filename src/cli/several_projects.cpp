/*
 * Runs several projects side by side, each in a forked child, and reduces their exit statuses to
 * one. RunSeveralProjects starts children while slots are free and otherwise waits for one to end.
 * A child prints its own summary line and hands its status back as its exit code; the parent
 * prints only for runs that could not start or were ended by a signal.
 */
#include "cli/several_projects.h"

#include "cli/unattended_run.h"
#include "platform/path_names.h"
#include "platform/system_info.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace qvn {
namespace {

// The project's name as its owner calls it: the file name without ".qvn".
std::string ProjectName(const std::string& projectPath)
{
    std::string name = FileNamePart(projectPath);
    // The length check leaves a file named just ".qvn" its name instead of an empty one.
    if (name.size() > 4 && name.ends_with(".qvn"))
        name.resize(name.size() - 4);
    return name.empty() ? projectPath : name;
}

// Ranks a status by how much it needs attention, which is not its numeric order: busy is 3 but
// ranks below errors, which are 1.
int Severity(int status)
{
    switch (status) {
    case kRunClean:
        return 0;
    case kRunProjectBusy:
        return 1;
    case kRunWithErrors:
        return 2;
    default:
        return 3; // kRunImpossible, and anything unforeseen
    }
}

void PrintLine(std::FILE* out, const std::string& line)
{
    std::fprintf(out, "%s\n", line.c_str());
    // Flushing here also keeps the parent's buffer empty before the next fork, which would
    // otherwise copy a waiting line into the child.
    std::fflush(out);
}

} // namespace

std::string SummaryLine(const std::string& projectPath, const ProjectRunSummary& summary)
{
    std::string line = ProjectName(projectPath) + ": ";
    switch (summary.status) {
    case kRunImpossible:
        line += "could not run, nothing changed (the lines above say why)";
        break;
    case kRunProjectBusy:
        line += "busy in another run, nothing changed";
        break;
    default:
        line += std::to_string(summary.sent) + " sent, " + std::to_string(summary.removed) + " removed";
        if (summary.errors > 0)
            line += ", " + std::to_string(summary.errors) + (summary.errors == 1 ? " error" : " errors") +
                    " (see its log)";
        break;
    }
    return line + ", exit " + std::to_string(summary.status);
}

int WorstStatus(const std::vector<int>& statuses)
{
    // Starting from clean makes an empty list give 0; statuses 0, 3 and 1 give 1.
    int worst = kRunClean;
    for (const int status : statuses)
        if (Severity(status) > Severity(worst))
            worst = status;
    return worst;
}

int RunSeveralProjects(const std::vector<std::string>& projectPaths, int jobs,
                       const std::function<ProjectRunSummary(const std::string& projectPath)>& runOne,
                       std::FILE* out)
{
    std::fflush(nullptr); // nothing buffered here may be written twice by the children
    std::map<pid_t, std::size_t> running;
    std::vector<int> statuses;
    std::size_t next = 0;
    while (next < projectPaths.size() || !running.empty()) {
        // A job count below 1 counts as one, or nothing would ever start. With 2 jobs and three
        // projects, the third starts once either of the first two has ended.
        if (next < projectPaths.size() && running.size() < static_cast<std::size_t>(std::max(jobs, 1))) {
            const std::string& path = projectPaths[next];
            const pid_t pid = ::fork();
            if (pid == 0) {
                const ProjectRunSummary summary = runOne(path);
                PrintLine(out, SummaryLine(path, summary));
                // _exit skips the flushing of stdio buffers and the parent's exit handlers, so
                // what the run has written must go out here.
                std::fflush(nullptr);
                ::_exit(summary.status);
            }
            if (pid < 0) {
                PrintLine(stderr, "Quorvane: cannot start the run of " + path + " (" +
                                      SystemErrorText(errno) + "); it was not run.");
                // A failed fork counts as a run that was impossible, and the loop goes on with the
                // next project.
                PrintLine(out, SummaryLine(path, {kRunImpossible}));
                statuses.push_back(kRunImpossible);
            } else {
                running[pid] = next;
            }
            ++next;
            continue;
        }
        int waitStatus = 0;
        const pid_t ended = ::waitpid(-1, &waitStatus, 0);
        if (ended < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const auto found = running.find(ended);
        if (found == running.end())
            continue;
        // The index is read before the entry is erased; the path itself lies in projectPaths and
        // stays valid.
        const std::string& path = projectPaths[found->second];
        running.erase(found);
        if (WIFEXITED(waitStatus)) {
            statuses.push_back(WEXITSTATUS(waitStatus));
            continue;
        }
        // The run died before its summary: what it had not done keeps its mark for the next one.
        PrintLine(stderr, "Quorvane: the run of " + path + " ended by signal " +
                              std::to_string(WTERMSIG(waitStatus)) + " (" + strsignal(WTERMSIG(waitStatus)) +
                              "); its next run takes up what is left.");
        // A run ended by a signal has no exit code of its own, so it is reported and counted as
        // one with errors.
        PrintLine(out, ProjectName(path) + ": ended by signal " + std::to_string(WTERMSIG(waitStatus)) +
                           ", exit " + std::to_string(kRunWithErrors));
        statuses.push_back(kRunWithErrors);
    }
    return WorstStatus(statuses);
}

} // namespace qvn
