// Hostile local trees through a whole unattended run against the scripted server: what the log
// says, how the run ends, what reaches the server, and that a second run changes nothing.
#include "cli/unattended_run.h"
#include "cli_site.h"
#include "support/test_workspace.h"
#include "support/unprivileged.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qvn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using Tree = std::map<std::string, std::string>;

// The lines of Update that say what it did or passed over.
std::vector<std::string> UpdateVerdicts(const std::vector<std::string>& lines)
{
    std::vector<std::string> verdicts;
    for (const std::string& line : lines) {
        for (const char* prefix : {"add ", "mod ", "del ", "skip "}) {
            // The upload pads its tag to six characters, so "del   index.html" is dropped while
            // Update's own "del index.html" is kept.
            if (line.starts_with(prefix) && !line.starts_with("del   ")) // not the upload's deletions
                verdicts.push_back(line);
        }
    }
    return verdicts;
}

struct RunResult {
    int status;
    std::vector<std::string> verdicts;
};

RunResult RunOnce(const std::string& project, bool ordinaryUser, const std::string& top)
{
    // A new workspace for each run: what the second run knows of the first has to come from the
    // files on disk.
    TestWorkspace tw;
    testing::internal::CaptureStderr();
    int status;
    if (ordinaryUser) {
        // The scope covers just the run; it ends with this block, before the results are
        // collected.
        const UnprivilegedScope scope(top);
        status = RunUnattended(tw.ws, project);
    } else {
        status = RunUnattended(tw.ws, project);
    }
    // The text is thrown away, but the call is needed to end the capture, since a second one
    // cannot start while the first is active.
    testing::internal::GetCapturedStderr();
    return {status, UpdateVerdicts(tw.screen.logLines)};
}

// The whole test folder for "nobody", who runs the cases that need permissions to apply.
void GiveToOrdinaryUser(const std::string& top)
{
    constexpr uid_t kNobody = 65534;
    // lchown changes a link itself and not its target, so links that lead out of the folder leave
    // the files there alone. The iterator below does not enter linked folders either.
    ASSERT_EQ(::lchown(top.c_str(), kNobody, kNobody), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
}

// Made one level at a time from an open folder: the whole path is longer than the system takes.
void MakeFoldersBeyondPathMax(const std::string& start, const std::string& relative)
{
    int folder = ::open(start.c_str(), O_RDONLY | O_DIRECTORY);
    // A part counts only when a slash follows it, so the path must end in one or its last folder
    // is not made.
    for (std::size_t at = 0, slash; (slash = relative.find('/', at)) != std::string::npos; at = slash + 1) {
        const std::string part = relative.substr(at, slash - at);
        // An existing level is accepted, because the caller may already have made the first levels
        // through an ordinary path.
        ASSERT_TRUE(::mkdirat(folder, part.c_str(), 0755) == 0 || errno == EEXIST);
        // Opened relative to its parent, whose descriptor may be closed only afterwards; by its
        // full path the deeper levels could not be reached.
        const int inner = ::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = inner;
    }
    ::close(folder);
}

void Link(const std::string& target, const std::string& at)
{
    // The target is stored as written and need not exist. A relative one is resolved from the
    // folder that holds the link.
    ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
}

void MakeSocket(const std::string& path)
{
    const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly smaller, so that the terminating zero of the copy below fits as well.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // bind() creates the socket's entry in the folder, and closing the handle does not remove it.
    // That entry is all the case needs.
    ASSERT_EQ(::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(handle);
}

// Every folder part of a long path below the site: 200 characters each.
std::string LongFolders(int count)
{
    std::string path;
    // 199 letters and one digit make 200 characters, below the usual limit of 255 for a name; with
    // the slash each level adds 201 to the path. The first one is 199 times "a" and then "0".
    for (int i = 0; i < count; ++i)
        path += std::string(199, static_cast<char>('a' + i % 26)) + std::to_string(i % 10) + "/";
    return path;
}

// One row of the table below: how the site is changed, how the run is made and what must come of
// it. The rows are aggregates, so the order of the fields is the order of the values in each row.
struct LocalTreeCase {
    const char* name;
    // Changes the site before the first run; published: a first clean run happened before.
    std::function<void(CliSite&)> prepare;
    // Such a case starts from a site whose files are stored in the project and present on the
    // server; otherwise its first run has everything to add.
    bool afterPublishing;
    // Needed where a missing permission matters, because mode 0 does not stop root from reading.
    bool ordinaryUser;
    // Expected of both runs: whatever is skipped once is skipped and reported again.
    int status;
    bool projectInSite;
    // The exact lines of the first run, in order. A null function makes the test look only for a
    // line about a name that is too long.
    std::function<std::vector<std::string>(const CliSite&)> verdicts;
    std::function<Tree(const CliSite&)> remote; // the files the server holds after the run
};

// GoogleTest finds this overload through the namespace and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const LocalTreeCase& c, std::ostream* out)
{
    *out << c.name;
}

// The files of the server's tree, without its folders.
Tree RemoteFiles(const CliSite& site)
{
    Tree files;
    for (const auto& [name, content] : site.remoteTree()) {
        if (!name.ends_with('/'))
            files.emplace(name, content);
    }
    return files;
}

// What the server holds after a clean run on the untouched site; the test verifies this before it
// prepares a case that starts published.
const Tree kPublished = {{"blog/2024/opening.html", "<p>The oven is lit.</p>\n"},
                         {"css/site.css", "h1 { color: brown; }\n"},
                         {"index.html", "<h1>Bakery</h1>\n"}};

Tree With(Tree tree, const Tree& more)
{
    // An entry of the same name is replaced, not kept as emplace would do.
    for (const auto& [name, content] : more)
        tree[name] = content;
    return tree;
}

Tree Without(Tree tree, const std::string& name)
{
    tree.erase(name);
    return tree;
}

// The order counts: first the folders level by level, then the files, so a folder is listed before
// its contents. Log lines write backslashes where the server's names have slashes.
const std::string kFirstAdds[] = {"add blog",       "add css",           "add blog\\2024",
                                  "add index.html", "add css\\site.css", "add blog\\2024\\opening.html"};

// 19 levels of 201 characters and a name of 145 make 3964, which leaves about 130 of the 4096 for
// the folder the site lies in.
const std::string kLongPath = LongFolders(19) + std::string(140, 'z') + ".html"; // below PATH_MAX
const std::string kTooLongPath = LongFolders(25) + "deep.html";                  // beyond it

// The first two cases remove permissions after publishing. The entry must come out as "skip" and
// not as "del", because what cannot be read is not gone, and the server keeps its copy.
const LocalTreeCase kCases[] = {
    {"a folder that became unreadable keeps its files on the server",
     [](CliSite& s) { ::chmod((s.site + "/css").c_str(), 0); }, true, true, kRunWithErrors, false,
     [](const CliSite&) { return std::vector<std::string>{"skip css (Permission denied)"}; },
     [](const CliSite&) { return kPublished; }},
    {"a file that became unreadable stays as it is",
     [](CliSite& s) { ::chmod((s.site + "/css/site.css").c_str(), 0); }, true, true, kRunWithErrors, false,
     [](const CliSite&) { return std::vector<std::string>{"skip css\\site.css (Permission denied)"}; },
     [](const CliSite&) { return kPublished; }},
    {"links inside the local folder are followed",
     [](CliSite& s) {
         Link("index.html", s.site + "/home.html");
         Link("blog", s.site + "/news");
     },
     true, false, kRunClean, false,
     [](const CliSite&) {
         // "news" is "blog" again: listed, but not walked a second time.
         return std::vector<std::string>{"add news", "add home.html"};
     },
     [](const CliSite&) {
         // Only home.html is new here: "news" arrives as a folder without files, and folders are
         // left out of this comparison.
         return With(kPublished, {{"home.html", "<h1>Bakery</h1>\n"}});
     }},
    {"links out of the local folder are skipped, also for a stored entry",
     [](CliSite& s) {
         s.dir.writeFile("dotssh/id_rsa", "PRIVATE KEY");
         Link(s.dir.file("dotssh"), s.site + "/ssh");
         // index.html is already published, so the link takes the place of a stored entry. It must
         // be skipped without a deletion or an upload, and the server keeps the old page.
         std::filesystem::remove(s.site + "/index.html");
         Link(s.dir.file("dotssh/id_rsa"), s.site + "/index.html");
     },
     true, false, kRunWithErrors, false,
     [](const CliSite&) {
         return std::vector<std::string>{"skip index.html (a link to a place outside the local folder)",
                                         "skip ssh (a link to a place outside the local folder)"};
     },
     [](const CliSite&) { return kPublished; }},
    {"links out of the local folder are followed where the project allows it",
     [](CliSite& s) {
         s.dir.writeFile("shared/logo.txt", "logo");
         Link(s.dir.file("shared"), s.site + "/shared");
         const std::string text = ReadWholeFile(s.project);
         // The setting has to stand before the [files] section, or it would belong to that
         // section. The rest stays as the first run saved it.
         s.dir.writeFile("site.qvn", text.substr(0, text.find("[files]")) + "followlinks=1\r\n" +
                                         text.substr(text.find("[files]")));
     },
     true, false, kRunClean, false,
     [](const CliSite&) {
         return std::vector<std::string>{"add shared", "add shared\\logo.txt"};
     },
     [](const CliSite&) {
         return With(kPublished, {{"shared/logo.txt", "logo"}});
     }},
    {"a link loop ends", [](CliSite& s) { Link(".", s.site + "/css/loop"); }, false, false, kRunClean, false,
     [](const CliSite&) {
         std::vector<std::string> adds(std::begin(kFirstAdds), std::end(kFirstAdds));
         // The loop points to css itself. It is listed once, as the last of the folders and thus
         // before the first file, and nothing below it appears.
         adds.insert(adds.begin() + 3, "add css\\loop");
         return adds;
     },
     [](const CliSite&) { return kPublished; }},
    {"a FIFO where a file was is no file any more, and no run waits on it",
     [](CliSite& s) {
         std::filesystem::remove(s.site + "/index.html");
         // Opening a FIFO for reading waits until somebody writes, so a run that opened this one
         // would hang. The published file of that name counts as deleted, while the new "pipe"
         // gets no line at all.
         ASSERT_EQ(::mkfifo((s.site + "/index.html").c_str(), 0600), 0);
         ASSERT_EQ(::mkfifo((s.site + "/pipe").c_str(), 0600), 0);
     },
     true, false, kRunClean, false, [](const CliSite&) { return std::vector<std::string>{"del index.html"}; },
     [](const CliSite&) { return Without(kPublished, "index.html"); }},
    {"a link to /dev/zero is passed over without hanging",
     [](CliSite& s) {
         std::filesystem::remove(s.site + "/css/site.css");
         // Reading /dev/zero has no end, so the run has to decide by where the link leads and not
         // by its content.
         Link("/dev/zero", s.site + "/css/site.css");
         Link("/dev/zero", s.site + "/zero");
     },
     true, false, kRunWithErrors, false,
     [](const CliSite&) {
         return std::vector<std::string>{"skip css\\site.css (a link to a place outside the local folder)",
                                         "skip zero (a link to a place outside the local folder)"};
     },
     [](const CliSite&) { return kPublished; }},
    {"a socket is no site content", [](CliSite& s) { MakeSocket(s.site + "/css/s"); }, true, false, kRunClean,
     false, [](const CliSite&) { return std::vector<std::string>{}; },
     [](const CliSite&) { return kPublished; }},
    {"blank names at either end are carried exactly",
     [](CliSite& s) {
         s.dir.writeFile("site/ lead.html", "lead");
         s.dir.writeFile("site/trail.html ", "trail");
     },
     true, false, kRunClean, false,
     [](const CliSite&) {
         // Of the two blanks after "add", the first separates and the second belongs to the name.
         return std::vector<std::string>{"add  lead.html", "add trail.html "};
     },
     [](const CliSite&) {
         return With(kPublished, {{" lead.html", "lead"}, {"trail.html ", "trail"}});
     }},
    {"names that collide in lower case: the lower-case one is kept, the other skipped",
     [](CliSite& s) {
         // Both names can exist only on a file system that distinguishes case. With lower-casing
         // switched on below, both would be page.html on the server.
         s.dir.writeFile("site/Page.html", "upper");
         s.dir.writeFile("site/page.html", "lower");
         const std::string text = ReadWholeFile(s.project);
         s.dir.writeFile("site.qvn", std::regex_replace(text, std::regex("tolowercase=0"), "tolowercase=-1"));
     },
     true, false, kRunWithErrors, false,
     [](const CliSite&) {
         return std::vector<std::string>{
             "skip Page.html (the same name in lower case as page.html, which is kept)", "add page.html"};
     },
     [](const CliSite&) {
         return With(kPublished, {{"page.html", "lower"}});
     }},
    {"the project, its log, its lock and its temporaries inside the local folder are never published",
     [](CliSite& s) { s.dir.writeFile("site/.site.qvn.Ab12Cd", "a killed save's leftover"); }, false, false,
     kRunClean, true,
     [](const CliSite&) { return std::vector<std::string>(std::begin(kFirstAdds), std::end(kFirstAdds)); },
     [](const CliSite&) { return kPublished; }},
    {"a path too long for the system is skipped, one below it carried whole",
     [](CliSite& s) {
         s.dir.writeFile("site/" + kLongPath, "long");
         // 25 levels make 5025 characters, beyond the limit of 4096. The first 19 are the folders
         // of the long file just written, so they exist already.
         MakeFoldersBeyondPathMax(s.site, LongFolders(25));
     },
     true, false, kRunWithErrors, false, nullptr,
     [](const CliSite&) {
         return With(kPublished, {{kLongPath, "long"}});
     }},
};

class LocalTree : public ::testing::TestWithParam<LocalTreeCase> {};

// Each case goes through the same steps: publish if asked, change the site, run, compare, then run
// again on the unchanged site. The second run must repeat the skips and do nothing else.
TEST_P(LocalTree, RunsAsASiteOwnerExpectsAndASecondRunChangesNothing)
{
    const LocalTreeCase& c = GetParam();
    CliSite site;
    const auto server = FtpServer::StartScripted(site.serverRoot, site.login, {});
    site.writeProject(*server);
    if (c.afterPublishing) {
        ASSERT_EQ(RunOnce(site.project, false, site.dir.path()).status, kRunClean);
        ASSERT_EQ(RemoteFiles(site), kPublished);
    }
    c.prepare(site);
    // This comes after the preparation, so that what the case has just created changes hands too.
    // Without root the test already runs as an ordinary user and could not give files away.
    if (c.ordinaryUser && ::geteuid() == 0)
        GiveToOrdinaryUser(site.dir.path());

    const std::string project = c.projectInSite ? site.site + "/site.qvn" : site.project;
    // Moved only now, because the preparation and the publishing run use the project at its usual
    // place.
    if (c.projectInSite)
        std::filesystem::rename(site.project, project);
    const RunResult first = RunOnce(project, c.ordinaryUser, site.dir.path());
    EXPECT_EQ(first.status, c.status);
    if (c.verdicts)
        EXPECT_THAT(first.verdicts, ElementsAreArray(c.verdicts(site)));
    else
        EXPECT_THAT(first.verdicts, Contains(EndsWith("(File name too long)")));
    EXPECT_EQ(RemoteFiles(site), c.remote(site));

    const RunResult second = RunOnce(project, c.ordinaryUser, site.dir.path());
    EXPECT_EQ(second.status, c.status);
    // Additions, changes and deletions are settled by the first run and must not return; a skipped
    // entry is still there, so its line comes again.
    std::vector<std::string> skipsOnly;
    for (const std::string& line : first.verdicts) {
        if (line.starts_with("skip "))
            skipsOnly.push_back(line);
    }
    EXPECT_THAT(second.verdicts, ElementsAreArray(skipsOnly)) << "the second run changes nothing";
    EXPECT_EQ(RemoteFiles(site), c.remote(site));
}

// Test names may hold only letters, digits and underscores, so every other character becomes an
// underscore. Two case names that differ only in such characters would collide.
INSTANTIATE_TEST_SUITE_P(Cases, LocalTree, ::testing::ValuesIn(kCases), [](const auto& instance) {
    std::string name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // have.
    for (const char* c = instance.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

} // namespace
} // namespace qvn::test
