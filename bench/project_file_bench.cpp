// WriteProject and ReadProject of a project of 100,000 entries (target: under one second each),
// and the peak memory that reading such a project costs per table entry (target: under 400 bytes).
//
//   project_file_bench [--entries N] [--language-folder DIR]
//
// The read runs in a fresh process (this program started again with --read), so its peak memory
// is the read's own and not the writer's left-overs.

#include "bench_screen.h"
#include "lang/language_catalogue.h"
#include "platform/screen.h"
#include "platform/system_info.h"
#include "project/project_file.h"
#include "project/workspace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using qvn::bench::BenchScreen;

// The resident-set high-water mark of this process, in bytes.
long PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is six characters long, so the number is parsed from offset 6, where atol
        // skips the padding. The kernel reports kilobytes: "VmHWM:    51200 kB" gives 52428800
        // bytes.
        if (line.starts_with("VmHWM:"))
            return std::atol(line.c_str() + 6) * 1024;
    }
    // Reached when the status file can't be opened or has no such line.
    return 0;
}

// Memory resident at the moment of the call, which can fall again, unlike the peak. RunRead uses
// it as the baseline it subtracts.
long ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6) * 1024;
    }
    return 0;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a writing or reading run needs. Members are built in declaration order, so the screen must
// stay first: the catalogue and the workspace are both constructed from it. The workspace gets it
// twice, once as Screen and once as ProjectEvents.
struct Session {
    explicit Session(const std::string& languageFolder)
    {
        qvn::InitSystemInfo();
        if (const auto loaded = language.LanguageOpenAndLoad("Quorvane", qvn::ProgramVersion(), "main",
                                                             "qvn.lng", languageFolder);
            !loaded)
            language.StopWith(loaded.error());
        qvn::ClearTable(ws.table);
    }
    BenchScreen screen;
    qvn::LanguageCatalogue language{screen};
    qvn::Workspace ws{screen, screen, language};
};

// A site's shape: a folder per 50 files, names of typical length, now and then a folder entry.
void FillTable(qvn::FileTable& table, int entries)
{
    for (int i = 0; i < entries; ++i) {
        // True for 0, 51, 102 and so on, the same steps at which the topic number changes: entry
        // 102 is the folder topic2, and entry 103 is page_103.html in it.
        const bool folder = i % 51 == 0;
        const std::string area = "section" + std::to_string(i / 5000) + "\\topic" + std::to_string(i / 51);
        qvn::FileEntry entry;
        entry.status = i % 7 == 0 ? qvn::FileStatus::Modified : qvn::FileStatus::Unchanged;
        entry.folder = folder;
        entry.size = folder ? -1 : 1000 + i * 37;
        entry.writeTime = (std::int64_t{29575713} << 32) + 2999117952 + i; // 2003-07-14 16:05:09 UTC on
        // The unsigned product wraps modulo 2^32, where a signed one would overflow. The
        // multiplier is odd, so different indexes give different checksums: 1 gives -1640531535, 2
        // gives 1013904226.
        entry.crc32 = folder ? -1 : static_cast<std::int32_t>(2654435761u * static_cast<unsigned>(i));
        entry.fileName = folder ? area : area + "\\page_" + std::to_string(i) + ".html";
        qvn::AddEntry(table, entry);
    }
}

int RunRead(const std::string& path, const std::string& languageFolder)
{
    Session session(languageFolder);
    session.ws.settings.projectPath = path;
    // Taken after the session is set up, so the language texts and the empty table don't count
    // towards the cost per entry.
    const long before = ResidentBytes();
    const auto start = Clock::now();
    if (!qvn::ReadProject(session.ws))
        return 1;
    // The clock is read before the status file is parsed, which keeps that work out of the figure.
    const double seconds = SecondsSince(start);
    const long peak = PeakResidentBytes();
    const int entries = session.ws.table.count();
    std::printf("ReadProject:  %d entries in %.3f s (target < 1 s)\n", entries, seconds);
    std::printf("peak memory:  %.0f bytes per entry while reading, list lines included (target < 400)\n",
                static_cast<double>(peak - before) / entries);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int entries = 100000;
    std::string languageFolder = qvn::ProgramFolder() + "../";
    std::string readPath;
    // Options come in name and value pairs. An unknown name is skipped with its value, and a last
    // name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--entries")
            entries = std::atoi(argv[i + 1]);
        else if (option == "--language-folder")
            languageFolder = argv[i + 1];
        else if (option == "--read")
            readPath = argv[i + 1];
    }
    // The reading process leaves here, before the temporary folder is named or removed; that
    // folder belongs to the process that wrote the project.
    if (!readPath.empty())
        return RunRead(readPath, languageFolder);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvn-project-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "site.qvn").string();
    // Stays 1 unless the write succeeds, so a failed write skips the read and still reaches the
    // clean-up.
    int status = 1;
    {
        Session session(languageFolder);
        FillTable(session.ws.table, entries);
        // Values are matched to the settings by position, so their order here must follow the
        // declaration.
        session.ws.settings = {path,      "",    "ftp.example.com",   "webmaster", "s3cret", "/srv/web",
                               "htdocs/", false, qvn::Transport::Ftp, "",          ""};
        const auto start = Clock::now();
        if (qvn::WriteProject(session.ws)) {
            std::printf("WriteProject: %d entries in %.3f s (target < 1 s), %ju bytes\n", entries,
                        SecondsSince(start), static_cast<std::uintmax_t>(std::filesystem::file_size(path)));
            status = 0;
        }
    }
    if (status == 0) {
        // The link is resolved here because inside the shell command it would name the shell's own
        // program.
        const std::string self = "/proc/self/exe";
        const std::string command = "'" + std::filesystem::read_symlink(self).string() + "' --read '" + path +
                                    "' --language-folder '" + languageFolder + "'";
        // system returns a wait status, not an exit code: a child ending with 1 typically gives
        // 256, which as an exit status would be cut to 0. Hence the reduction to 0 or 1.
        status = std::system(command.c_str()) == 0 ? 0 : 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
