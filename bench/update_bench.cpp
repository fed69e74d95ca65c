// Update with nothing changed on a site of 100,000 files (about 1 GB), and the first Update that
// fills the table, on one thread and on its pool of checksum threads, against the floor of any
// content-comparing scan on one thread (walk the tree, read every file, CRC-32 it) and beside
// sitecopy's checksum mode on the same tree. Also the peak memory per table entry, the cost of 100
// exclude patterns, and that a .git and a node_modules folder they exclude are never read.
//
//   update_bench [--files N] [--rounds N] [--no-sitecopy] [--keep] [--language-folder DIR]
//                [--dry-run PROGRAM]...
//
// --dry-run times the whole program's `PROGRAM -n -a site.qvn` on the filled project with nothing
// changed (reading the project file, Update, the plan) against the same floor; given more than
// once (an older build beside this one), the programs take turns.
//
// The tree goes below $TMPDIR (or /tmp) and is removed at the end unless --keep is given.

#include "bench_screen.h"
#include "lang/language_catalogue.h"
#include "local/ignore_rules.h"
#include "platform/screen.h"
#include "platform/system_info.h"
#include "project/project_file.h"
#include "project/workspace.h"
#include "scan/checksum_pool.h"
#include "scan/crc32.h"
#include "scan/update_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using qvn::bench::BenchScreen;

struct Options {
    int files = 100000;
    int rounds = 5;
    bool keep = false;
    bool sitecopy = true;
    std::string languageFolder;
    std::vector<std::string> dryRunPrograms;
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    options.languageFolder = qvn::ProgramFolder() + "../";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--files" && i + 1 < argc)
            options.files = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--rounds" && i + 1 < argc)
            options.rounds = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--no-sitecopy")
            options.sitecopy = false;
        else if (argument == "--keep")
            options.keep = true;
        else if (argument == "--language-folder" && i + 1 < argc)
            options.languageFolder = argv[++i];
        else if (argument == "--dry-run" && i + 1 < argc)
            options.dryRunPrograms.push_back(argv[++i]);
        else
            throw std::runtime_error("usage: update_bench [--files N] [--rounds N] [--no-sitecopy] [--keep] "
                                     "[--language-folder DIR] [--dry-run PROGRAM]...");
    }
    return options;
}

// Mostly small pages and images, and one file in a thousand of 5 MiB: about 1 GB for 100,000.
std::size_t SizeOfFile(int number)
{
    if (number % 1000 == 999)
        return 5u << 20;
    const auto mixed = static_cast<std::uint32_t>(number) * 2654435761u;
    return 512 + mixed % 10240;
}

struct Tree {
    std::string root;
    int files = 0;
    int folders = 0; // below the root
    std::uint64_t bytes = 0;
};

// 10 folders of 100 folders each, 100 files in each of those (fewer when fewer files are asked for).
Tree BuildTree(const std::string& root, int fileCount)
{
    std::vector<char> content(6u << 20);
    std::uint64_t state = 88172645463325252ull;
    for (char& c : content) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = static_cast<char>(state);
    }
    Tree tree;
    tree.root = root;
    std::filesystem::create_directories(root);
    for (int number = 0; number < fileCount; ++number) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "/d%02d/s%02d", number / 10000, number / 100 % 100);
        const std::string folderPath = root + folder;
        if (number % 100 == 0) {
            if (number % 10000 == 0)
                ++tree.folders;
            ++tree.folders;
            std::filesystem::create_directories(folderPath);
        }
        char name[32];
        std::snprintf(name, sizeof name, "/page%05d.%s", number, number % 3 == 0 ? "png" : "html");
        const std::size_t size = SizeOfFile(number);
        std::ofstream out(folderPath + name, std::ios::binary);
        out.write(content.data() + static_cast<std::ptrdiff_t>(number % 4096),
                  static_cast<std::streamsize>(size));
        if (!out)
            throw std::runtime_error("cannot write " + folderPath + name);
        ++tree.files;
        tree.bytes += size;
    }
    return tree;
}

// 100 patterns as a site's rules files hold them (version control, editors, builds, logs, OS
// clutter, a few anchored paths), none of which the bench tree holds: the cost of asking.
std::string HundredPatterns()
{
    const char* patterns[] = {".git/",
                              ".svn/",
                              ".hg/",
                              "CVS/",
                              ".bzr/",
                              "_darcs/",
                              ".idea/",
                              ".vscode/",
                              "*.iml",
                              "*.ipr",
                              "*.iws",
                              "*~",
                              "*.bak",
                              "*.swp",
                              "*.swo",
                              ".*.sw?",
                              "\\#*\\#",
                              ".#*",
                              "*.orig",
                              "*.rej",
                              ".DS_Store",
                              "._*",
                              ".Spotlight-V100",
                              ".Trashes",
                              "Thumbs.db",
                              "ehthumbs.db",
                              "desktop.ini",
                              "$RECYCLE.BIN/",
                              "*.lnk",
                              "node_modules/",
                              "bower_components/",
                              "jspm_packages/",
                              ".npm/",
                              "npm-debug.log*",
                              "yarn-debug.log*",
                              "yarn-error.log*",
                              ".yarn-integrity",
                              "*.tgz",
                              ".env",
                              ".env.*",
                              "!.env.example",
                              "*.log",
                              "logs/",
                              "*.pid",
                              "*.seed",
                              "*.pid.lock",
                              "coverage/",
                              ".nyc_output/",
                              "*.lcov",
                              ".grunt/",
                              ".sass-cache/",
                              "*.css.map",
                              "*.scss~",
                              ".cache/",
                              ".parcel-cache/",
                              ".next/",
                              ".nuxt/",
                              "/dist/",
                              "/build/",
                              "/out/",
                              "/tmp/",
                              "*.tmp",
                              "*.temp",
                              "*.pyc",
                              "__pycache__/",
                              "*.class",
                              "*.o",
                              "*.obj",
                              "*.so",
                              "*.dll",
                              "*.exe",
                              "*.pdb",
                              "*.psd",
                              "*.ai",
                              "*.sketch",
                              "*.xcf",
                              "*.sql",
                              "*.sqlite",
                              "*.db-journal",
                              "*.key",
                              "*.pem",
                              "id_rsa*",
                              "/config/secrets.yml",
                              "/wp-config.php",
                              "/d05/s17/private/",
                              "/d09/**/drafts/",
                              "**/cache/*.html",
                              "d0?/s9[0-9]/preview-*",
                              "/admin/**/*.bak",
                              "*.[oa]",
                              "*.ps[dt]",
                              "Makefile.in",
                              "config.status",
                              "autom4te.cache/",
                              "*.tar.gz",
                              "*.zip",
                              "*.rar",
                              "*.7z",
                              "~$*",
                              ".~lock.*#"};
    static_assert(std::size(patterns) == 100);
    std::vector<std::string> lines(std::begin(patterns), std::end(patterns));
    return qvn::PatternListValue(lines);
}

// A .git folder of 5,000 objects (256 folders of loose objects, as git keeps them) and a
// node_modules folder of 50 packages of 100 files: what a site's folder holds beside the site.
int AddFoldersBesideTheSite(const std::string& root)
{
    int files = 0;
    const auto write = [&files](const std::filesystem::path& path, std::size_t size) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << std::string(size, 'x');
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
        ++files;
    };
    for (const char* name : {"HEAD", "config", "description", "index"})
        write(root + "/.git/" + name, 64);
    for (int object = 0; object < 5000; ++object) {
        char name[64];
        const auto mixed = static_cast<std::uint32_t>(object) * 2654435761u;
        std::snprintf(name, sizeof name, "/.git/objects/%02x/%08x%030d", mixed >> 24, mixed, object);
        write(root + name, 200 + mixed % 2000);
    }
    for (int package = 0; package < 50; ++package)
        for (int file = 0; file < 100; ++file)
            write(root + "/node_modules/pkg" + std::to_string(package) + "/lib/f" + std::to_string(file) +
                      ".js",
                  300 + static_cast<std::size_t>(file) * 7);
    return files;
}

// Every open and read below the given folders while it lives, as inotify reports them: each
// folder is watched, so the listing of one counts as well as the opening of a file in it.
class OpenCounter {
  public:
    explicit OpenCounter(const std::vector<std::string>& roots)
        : handle_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (handle_ < 0)
            throw std::runtime_error("inotify is not available");
        for (const std::string& root : roots) {
            watch(root);
            for (const auto& found : std::filesystem::recursive_directory_iterator(root))
                if (found.is_directory())
                    watch(found.path().string());
        }
        events(); // the listings that set the watches up
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    ~OpenCounter() { ::close(handle_); }

    int events()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        int count = 0;
        for (;;) {
            const ssize_t got = ::read(handle_, buffer, sizeof buffer);
            if (got <= 0)
                return count; // EAGAIN: nothing more is queued
            for (ssize_t at = 0; at < got; ++count)
                at += static_cast<ssize_t>(sizeof(inotify_event) +
                                           reinterpret_cast<const inotify_event*>(buffer + at)->len);
        }
    }

  private:
    void watch(const std::string& folder)
    {
        if (::inotify_add_watch(handle_, folder.c_str(), IN_OPEN | IN_ACCESS) < 0)
            throw std::runtime_error("cannot watch " + folder);
    }

    int handle_;
};

// The floor: what any scan that compares content must do. Walk, open, read, checksum.
std::uint32_t FloorScan(const std::string& folder, std::vector<std::uint8_t>& buffer)
{
    std::uint32_t combined = 0;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        if (entry->d_type == DT_DIR) {
            combined ^= FloorScan(path, buffer);
            continue;
        }
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            continue;
        std::int32_t running = qvn::Crc32Start();
        ssize_t got;
        while ((got = ::read(file, buffer.data(), buffer.size())) > 0)
            running = qvn::Crc32Update(buffer, static_cast<std::int32_t>(got), running);
        ::close(file);
        combined ^= static_cast<std::uint32_t>(qvn::Crc32Finish(running));
    }
    ::closedir(listing);
    return combined;
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

template <typename Run> double TimeOf(Run run)
{
    const auto start = Clock::now();
    run();
    return Seconds(Clock::now() - start);
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long StatusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    }
    return -1;
}

void ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

bool SitecopyInstalled()
{
    return std::system("command -v sitecopy >/dev/null 2>&1") == 0;
}

// A site on a loopback server that nobody listens on: --catchup and --list never connect, so the
// run is sitecopy's local scan with MD5 checksums against its stored state.
std::string PrepareSitecopy(const std::string& work, const std::string& tree)
{
    const std::string store = work + "/sitecopy-store";
    const std::string rc = work + "/sitecopyrc";
    std::filesystem::create_directories(store);
    std::filesystem::permissions(store, std::filesystem::perms::owner_all);
    {
        std::ofstream out(rc);
        out << "site bench\n  server 127.0.0.1\n  port 2\n  protocol ftp\n  username bench\n  password "
               "bench\n"
            << "  local " << tree << "\n  remote /site\n  state checksum\n";
    }
    std::filesystem::permissions(rc,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string command = "sitecopy -r " + rc + " -p " + store + " ";
    if (std::system((command + "--init bench >/dev/null 2>&1").c_str()) != 0 ||
        std::system((command + "--catchup bench >/dev/null 2>&1").c_str()) != 0)
        return {};
    return command + "--list bench >/dev/null 2>&1";
}

void MarkAllUnchanged(qvn::Workspace& ws)
{
    for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
        ws.table.entries[static_cast<std::size_t>(i)].status = qvn::FileStatus::Unchanged;
}

// `PROGRAM -n -a` of the table as it stands, saved as a project on a server nobody listens on (a
// dry run never connects), in rounds that take turns with the floor.
void TimeDryRuns(qvn::Workspace& ws, const std::string& work, const Options& options,
                 const std::function<double()>& floorRound)
{
    ws.settings.projectPath = work + "/site.qvn";
    ws.settings.server = "127.0.0.1:9";
    ws.settings.user = "bench";
    ws.settings.password = "bench";
    // The key that protects the password, and the dry runs that need it, stay in the work folder.
    ::setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    if (!qvn::WriteProject(ws))
        throw std::runtime_error("cannot save the project for the dry runs");
    std::vector<std::vector<double>> times(options.dryRunPrograms.size());
    std::vector<double> floors;
    for (int round = 0; round < options.rounds; ++round) {
        floors.push_back(floorRound());
        for (std::size_t i = 0; i < options.dryRunPrograms.size(); ++i) {
            const std::string command =
                "'" + options.dryRunPrograms[i] + "' -n -a '" + ws.settings.projectPath + "' >/dev/null";
            int status = 0;
            times[i].push_back(TimeOf([&] { status = std::system(command.c_str()); }));
            if (status != 0)
                throw std::runtime_error(command + " ended with status " + std::to_string(status));
        }
    }
    const double floor = Median(floors);
    std::printf("floor beside the dry runs:       %.3f s  (median of %d)\n", floor, options.rounds);
    for (std::size_t i = 0; i < options.dryRunPrograms.size(); ++i)
        std::printf("%s -n -a, nothing changed: %.3f s  = %.2f x floor (target 0.4)\n",
                    options.dryRunPrograms[i].c_str(), Median(times[i]), Median(times[i]) / floor);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = ParseOptions(argc, argv);
        std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also through a pipe
        qvn::InitSystemInfo();
        std::string work = (std::filesystem::temp_directory_path() / "qvn-update-bench-XXXXXX").string();
        if (!::mkdtemp(work.data()))
            throw std::runtime_error("cannot create a temporary folder");

        std::printf("building %d files in %s ...\n", options.files, work.c_str());
        auto start = Clock::now();
        const Tree tree = BuildTree(work + "/site", options.files);
        std::printf("tree: %d files, %d folders, %.2f GB, built in %.1f s\n", tree.files, tree.folders,
                    static_cast<double>(tree.bytes) / 1e9, Seconds(Clock::now() - start));

        BenchScreen screen;
        qvn::LanguageCatalogue language(screen);
        if (const auto loaded = language.LanguageOpenAndLoad("Quorvane", qvn::ProgramVersion(), "main",
                                                             "qvn.lng", options.languageFolder);
            !loaded)
            language.StopWith(loaded.error());
        qvn::Workspace ws(screen, screen, language);
        ws.settings.localFolder = tree.root;
        ws.settings.logPath = work + "/site.log";
        qvn::ClearTable(ws.table);

        std::vector<std::uint8_t> buffer(1u << 20);
        FloorScan(tree.root, buffer); // warms the page cache

        const long rssBefore = StatusKilobytes("VmRSS:");
        ResetPeakMemory();
        start = Clock::now();
        qvn::RunUpdateCommand(ws); // the first run adds everything
        const double firstRun = Seconds(Clock::now() - start);
        const long firstPeak = StatusKilobytes("VmHWM:");
        const std::int32_t entries = ws.table.count();
        std::printf("first Update (adds %d entries): %.2f s\n", entries, firstRun);

        // Alternating rounds, so a busy moment of the machine hits both sides alike.
        MarkAllUnchanged(ws);
        ResetPeakMemory();
        std::vector<double> floors, updates, oneThreadUpdates;
        for (int round = 0; round < options.rounds; ++round) {
            floors.push_back(TimeOf([&] { FloorScan(tree.root, buffer); }));
            oneThreadUpdates.push_back(TimeOf([&] { qvn::RunUpdateCommand(ws, 1); }));
            updates.push_back(TimeOf([&] { qvn::RunUpdateCommand(ws); }));
        }
        const long steadyPeak = StatusKilobytes("VmHWM:");
        if (ws.table.count() != entries)
            throw std::runtime_error("the unchanged tree gave new entries");
        if (!options.dryRunPrograms.empty())
            TimeDryRuns(ws, work, options, [&] { return TimeOf([&] { FloorScan(tree.root, buffer); }); });
        const double floor = Median(floors);
        const double update = Median(updates);
        const double oneThreadUpdate = Median(oneThreadUpdates);
        std::printf("floor (walk, read, CRC-32):      %.3f s  (median of %d)\n", floor, options.rounds);
        std::printf("Update on one thread, unchanged: %.3f s  = %.2f x floor\n", oneThreadUpdate,
                    oneThreadUpdate / floor);
        std::printf("Update on %d checksum threads:    %.3f s  = %.2f x floor (target 0.6)\n",
                    qvn::ChecksumPool::DefaultThreads(), update, update / floor);

        // The rules' cost: the same unchanged Update without patterns and with 100, alternating.
        std::vector<double> withoutRules, withRules;
        const std::string patterns = HundredPatterns();
        for (int round = 0; round < options.rounds; ++round) {
            ws.settings.excludePatterns.clear();
            withoutRules.push_back(TimeOf([&] { qvn::RunUpdateCommand(ws); }));
            ws.settings.excludePatterns = patterns;
            withRules.push_back(TimeOf([&] { qvn::RunUpdateCommand(ws); }));
        }
        ws.settings.excludePatterns.clear();
        if (ws.table.count() != entries)
            throw std::runtime_error("the patterns excluded part of the tree");
        const double plain = Median(withoutRules);
        const double ruled = Median(withRules);
        std::printf("Update unchanged, no patterns:   %.3f s\n", plain);
        std::printf("Update unchanged, 100 patterns:  %.3f s  = %+.1f %% (target at most +5 %%)\n", ruled,
                    (ruled / plain - 1) * 100);

        // What the rules exclude is never read: the same unchanged Update with a .git folder and a
        // node_modules folder beside the site, which two of the patterns exclude.
        const int besideFiles = AddFoldersBesideTheSite(tree.root);
        ws.settings.excludePatterns = patterns;
        std::vector<double> withBeside;
        int opened = 0;
        {
            OpenCounter counter({tree.root + "/.git", tree.root + "/node_modules"});
            for (int round = 0; round < options.rounds; ++round)
                withBeside.push_back(TimeOf([&] { qvn::RunUpdateCommand(ws); }));
            opened = counter.events();
            // The counter's own check: a read it must see.
            if (std::ifstream(tree.root + "/.git/HEAD").get() == EOF || counter.events() == 0)
                throw std::runtime_error("inotify did not report a read below .git");
        }
        ws.settings.excludePatterns.clear();
        std::filesystem::remove_all(tree.root + "/.git");
        std::filesystem::remove_all(tree.root + "/node_modules");
        if (ws.table.count() != entries)
            throw std::runtime_error("the excluded folders gave entries");
        const double beside = Median(withBeside);
        std::printf(
            "Update unchanged, 100 patterns, .git (5,000 objects) and node_modules beside (%d files): "
            "%.3f s = %+.1f %% over the 100 patterns alone; opens and reads below them: %d (target 0)\n",
            besideFiles, beside, (beside / ruled - 1) * 100, opened);

        const auto perEntry = [&](long peak) {
            return static_cast<double>(peak - rssBefore) * 1024.0 / entries;
        };
        std::printf("memory before the table: %ld KiB\n", rssBefore);
        std::printf("peak, first Update:      %ld KiB = %.0f bytes per table entry (target 400)\n", firstPeak,
                    perEntry(firstPeak));
        std::printf("peak, Update unchanged:  %ld KiB = %.0f bytes per table entry\n", steadyPeak,
                    perEntry(steadyPeak));

        // First Updates again, on an emptied table and list each time, alternating as above.
        std::vector<double> firstUpdates, oneThreadFirstUpdates;
        const auto timedFirstUpdate = [&](int threads) {
            qvn::ClearTable(ws.table);
            screen.entries = {};
            return TimeOf([&] { qvn::RunUpdateCommand(ws, threads); });
        };
        for (int round = 0; round < options.rounds; ++round) {
            oneThreadFirstUpdates.push_back(timedFirstUpdate(1));
            firstUpdates.push_back(timedFirstUpdate(qvn::ChecksumPool::DefaultThreads()));
        }
        if (ws.table.count() != entries)
            throw std::runtime_error("a first Update gave another number of entries");
        const double oneThreadFirst = Median(oneThreadFirstUpdates);
        const double first = Median(firstUpdates);
        std::printf("first Update, one thread:        %.3f s  = %.2f x floor (median of %d)\n",
                    oneThreadFirst, oneThreadFirst / floor, options.rounds);
        std::printf("first Update, %d checksum threads: %.3f s  = %.2f x floor, %.2f x one thread\n",
                    qvn::ChecksumPool::DefaultThreads(), first, first / floor, first / oneThreadFirst);
        if (!options.sitecopy) {
            std::printf("sitecopy --list: not run (--no-sitecopy)\n");
        } else if (!SitecopyInstalled()) {
            std::printf("sitecopy --list: sitecopy is not installed\n");
        } else {
            const std::string list = PrepareSitecopy(work, tree.root);
            if (list.empty()) {
                std::printf("sitecopy --list: could not set the site up (--init/--catchup failed)\n");
            } else {
                // One round: its time grows with the square of the number of files.
                int listStatus = 0;
                const double sitecopy = TimeOf([&] { listStatus = std::system(list.c_str()); });
                std::printf("sitecopy --list, state checksum: %.3f s  = %.2f x floor (status %d)\n", sitecopy,
                            sitecopy / floor, listStatus);
            }
        }

        if (options.keep)
            std::printf("kept %s\n", work.c_str());
        else
            std::filesystem::remove_all(work);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "update_bench: %s\n", error.what());
        return 1;
    }
}
