#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qvn {

// What one project's run did, for its summary line.
struct ProjectRunSummary {
    int status = 0;
    int sent = 0;    // files put on the server
    int removed = 0; // files and folders removed from it
    int errors = 0;  // entries that failed
};

// "bakery: 3 sent, 0 removed, exit 0": the line of one project of several.
std::string SummaryLine(const std::string& projectPath, const ProjectRunSummary& summary);

// The status of several runs together: the one that most needs someone to look, 2 (a project
// could not run), then 1 (errors), then 3 (busy, nothing changed), then 0.
int WorstStatus(const std::vector<int>& statuses);

// Runs each project with runOne, `jobs` at once, each in a process of its own, so that one that
// fails, hangs on its lock or crashes stops none of the others. Each prints its summary line on
// out as it ends. Gives the worst status of them all.
int RunSeveralProjects(const std::vector<std::string>& projectPaths, int jobs,
                       const std::function<ProjectRunSummary(const std::string& projectPath)>& runOne,
                       std::FILE* out);

} // namespace qvn
