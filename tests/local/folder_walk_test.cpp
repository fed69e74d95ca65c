/*
 * Runs WalkFolder over small trees made in a temporary folder and compares the folders, files and
 * skipped entries it reports, in order. WalkFrom does the walk and turns its lists into paths
 * relative to the start folder; a found file gets its path only together with the folder list of
 * the same walk, through FoundFilePath. The tests cover the order of the walk, empty and missing
 * starts, links and loops, names that cannot be stored, and the limits a SiteBoundary sets.
 */
#include "local/folder_walk.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qvn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What WalkFrom returns, free of the temporary folder's own path. Below the start, parts are
// joined by "\" and a folder keeps one at its end, as in "a\b\".
struct Walk {
    bool anyFile;
    std::vector<std::string> files;   // without the start folder in front
    std::vector<std::string> folders; // index 0 is the start folder, shown as "."
    std::vector<std::string> skipped; // "path (reason)"
};

// Runs the walk and shows its lists relative to the start folder, checking that every entry
// begins with it.
Walk WalkFrom(const std::string& start, const SiteBoundary* boundary = nullptr)
{
    std::vector<FoundFile> files;
    StringList folders;
    std::vector<WalkSkip> skipped;
    Walk walk;
    walk.anyFile = WalkFolder(start, files, folders, &skipped, boundary);
    // The walk puts exactly one "/" after the start folder whether or not the caller wrote it, so
    // the same prefix is cut off in both cases.
    const std::string base = start.ends_with('/') ? start : start + "/";
    const auto relative = [&](const std::string& path) {
        EXPECT_TRUE(path.starts_with(base)) << path;
        return path == base ? std::string(".") : path.substr(base.size());
    };
    // lastIndex is the last entry in use, so with lastIndex 3 the list must hold exactly 4
    // entries, with no spare storage left behind. The start folder's entry is expected to stay in
    // any case, hence at least 1.
    EXPECT_EQ(folders.entries.size(), static_cast<std::size_t>(std::max(folders.lastIndex + 1, 1)))
        << "trimmed";
    for (int i = 0; i <= folders.lastIndex; ++i)
        walk.folders.push_back(relative(folders.entries[static_cast<std::size_t>(i)]));
    for (const FoundFile& file : files)
        walk.files.push_back(relative(FoundFilePath(folders, file)));
    for (const WalkSkip& skip : skipped)
        walk.skipped.push_back(relative(skip.path) + " (" + skip.reason + ")");
    return walk;
}

// S: Z.txt, a.txt, a/x, a/b/y, c/ (empty)
void MakeSmallTree(const test::TempDir& dir)
{
    dir.writeFile("Z.txt", "");
    dir.writeFile("a.txt", "");
    dir.writeFile("a/x", "");
    dir.writeFile("a/b/y", "");
    dir.makeFolder("c");
}

TEST(WalkFolder, BreadthFirstInNameOrder)
{
    test::TempDir dir;
    MakeSmallTree(dir);
    for (const std::string& start : {dir.path(), dir.path() + "/"}) {
        const Walk walk = WalkFrom(start);
        EXPECT_TRUE(walk.anyFile);
        // Breadth first puts "c\" before "a\b\", and the files follow the order of their folders.
        // Names compare by byte, so "Z.txt" comes before "a.txt".
        EXPECT_THAT(walk.folders, ElementsAre(".", "a\\", "c\\", "a\\b\\")) << start;
        EXPECT_THAT(walk.files, ElementsAre("Z.txt", "a.txt", "a\\x", "a\\b\\y")) << start;
    }
}

TEST(WalkFolder, FoldersAloneOrNothingFindNoFile)
{
    test::TempDir dir;
    const Walk empty = WalkFrom(dir.path());
    EXPECT_FALSE(empty.anyFile);
    EXPECT_THAT(empty.folders, ElementsAre("."));
    EXPECT_THAT(empty.files, IsEmpty());

    dir.makeFolder("only/deeper");
    const Walk folders = WalkFrom(dir.path());
    EXPECT_FALSE(folders.anyFile);
    EXPECT_THAT(folders.folders, ElementsAre(".", "only\\", "only\\deeper\\"));

    // A start folder that does not exist gives the same result as an empty one: no file, and the
    // start itself still listed.
    const Walk missing = WalkFrom(dir.file("missing"));
    EXPECT_FALSE(missing.anyFile);
    EXPECT_THAT(missing.folders, ElementsAre("."));
}

TEST(WalkFolder, ListsGrowPastTheirFirstStorage)
{
    test::TempDir dir;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        // Three digits with leading zeros make name order equal to counting order, so `expected`
        // needs no sorting.
        std::snprintf(name, sizeof name, "f%03d", i);
        dir.writeFile(name, "");
        expected.push_back(name);
    }
    EXPECT_EQ(WalkFrom(dir.path()).files, expected);
}

TEST(WalkFolder, LinksAreFollowedButAFolderIsWalkedOnce)
{
    test::TempDir dir;
    dir.writeFile("site/a/x", "");
    dir.writeFile("outside/o", "");
    ASSERT_EQ(::symlink(dir.path().c_str(), dir.file("site/a/loop").c_str()), 0);
    ASSERT_EQ(::symlink("..", dir.file("site/a/up").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("site/ext").c_str()), 0);
    ASSERT_EQ(::symlink("a/x", dir.file("site/x-link").c_str()), 0);

    const Walk walk = WalkFrom(dir.file("site"));
    // "loop" leads to the folder above the site: walked once, and the site inside it is not
    // walked again; "up" is the site itself.
    EXPECT_THAT(walk.folders, ElementsAre(".", "a\\", "ext\\", "a\\loop\\", "a\\up\\", "a\\loop\\outside\\",
                                          "a\\loop\\site\\"));
    // A folder is walked once, but files are not compared: "x-link" and "a\x" are one file and
    // both are listed. "o" comes up through "ext" alone, because "ext" is reached a level earlier
    // than "a\loop\outside", which is then listed without its contents.
    EXPECT_THAT(walk.files, ElementsAre("x-link", "a\\x", "ext\\o"));
}

TEST(WalkFolder, SkipsNamesThatCannotBeStoredAndWhatIsNeitherFileNorFolder)
{
    test::TempDir dir;
    dir.writeFile("ok.txt", "");
    dir.writeFile("new\nline.txt", "");
    dir.writeFile("back\\slash.txt", "");
    dir.writeFile("latin1-\xE9.txt", "");
    // The name of the folder itself cannot be stored, so the folder is reported once and nothing
    // inside it is looked at.
    dir.writeFile("tab\tfolder/inside.txt", "");
    dir.writeFile("sub/del\x7F", "");
    dir.writeFile("sub/\xC3\xA9t\xC3\xA9.txt", ""); // "été" in UTF-8 is fine
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    // Like the pipe, a link that leads nowhere is passed over silently: it appears neither among
    // the files nor among the skipped entries.
    ASSERT_EQ(::symlink("nowhere", dir.file("broken").c_str()), 0);

    const Walk walk = WalkFrom(dir.path());
    EXPECT_THAT(walk.files, ElementsAre("ok.txt", "sub\\\xC3\xA9t\xC3\xA9.txt"));
    EXPECT_THAT(walk.folders, ElementsAre(".", "sub\\"));
    const std::string unstorable = " (" + std::string(kUnstorableNameReason) + ")";
    EXPECT_THAT(walk.skipped, ElementsAre("back\\slash.txt" + unstorable, "latin1-\xE9.txt" + unstorable,
                                          "new\nline.txt" + unstorable, "tab\tfolder" + unstorable,
                                          "sub\\del\x7F" + unstorable));
}

TEST(WalkFolder, WithinABoundaryLinksStayInsideAndTheProjectsOwnFilesAreNotListed)
{
    test::TempDir dir;
    dir.writeFile("site/a/x", "");
    dir.writeFile("site/site.qvn", "[general]");
    dir.writeFile("site/.site.qvn.Ab12Cd", "a killed save's");
    dir.writeFile("site/.site.qvn.Ab12Cd.txt", "not one");
    dir.writeFile("outside/o", "");
    ASSERT_EQ(::symlink("a", dir.file("site/inner").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("site/ext").c_str()), 0);
    // A link to one of the project's own files counts as that file, so it is left out without
    // being reported.
    ASSERT_EQ(::symlink(dir.file("site/site.qvn").c_str(), dir.file("site/project-link").c_str()), 0);
    ASSERT_EQ(::symlink("self", dir.file("site/self").c_str()), 0);

    // With `false`, links may not leave the site. "inner" stays inside and is listed as a folder,
    // but its "x" is not listed again, since "a" was walked first. Leaving the site or looping is
    // reported with a reason, while own files and the leftovers of a save are dropped without one.
    const SiteBoundary inside(dir.file("site"), false, {dir.file("site/site.qvn")});
    const Walk walk = WalkFrom(dir.file("site"), &inside);
    EXPECT_THAT(walk.folders, ElementsAre(".", "a\\", "inner\\"));
    EXPECT_THAT(walk.files, ElementsAre(".site.qvn.Ab12Cd.txt", "a\\x"));
    EXPECT_THAT(walk.skipped, ElementsAre("ext (a link to a place outside the local folder)",
                                          "self (Too many levels of symbolic links)"));

    // The same tree with links to the outside allowed: "ext" is now walked, and the project's own
    // files still stay out.
    const SiteBoundary outsideAllowed(dir.file("site"), true, {dir.file("site/site.qvn")});
    EXPECT_THAT(WalkFrom(dir.file("site"), &outsideAllowed).files,
                ElementsAre(".site.qvn.Ab12Cd.txt", "a\\x", "ext\\o"));
}

} // namespace
} // namespace qvn
