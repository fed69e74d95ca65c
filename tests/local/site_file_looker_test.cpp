// The looker against the boundary's own look and open, path by path.
#include "local/site_file_looker.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {
namespace {

// How a look came out, in one line a failed comparison can show.
std::string Described(const SiteFileLook& look, const OwnedFile& file)
{
    // Every field that could differ goes into the text, so that comparing two strings compares the
    // whole outcome. Facts are written only when present, as they mean nothing otherwise.
    std::string text = "kind " + std::to_string(static_cast<int>(look.sighting.kind)) + " at '" +
                       look.sighting.unseenAt + "' (" + look.sighting.reason + ")";
    text += look.notRegular ? " not regular" : "";
    text += " open error " + std::to_string(look.openError);
    if (look.hasFacts)
        text += " size " + std::to_string(look.facts.size) + " time " + std::to_string(look.facts.writeTime);
    // Reading the first byte shows that the descriptor is open on the right file, not merely open.
    // pread leaves the file position alone, and an empty file gives 0 bytes, which still counts as
    // readable.
    char first = 0;
    if (file)
        text +=
            ::pread(file.get(), &first, 1, 0) >= 0 ? std::string(" reads '") + first + "'" : " unreadable";
    return text;
}

// The expected outcome, made in two separate steps: the boundary looks at the path, and the file
// is opened only if that look saw a file. The open file is handed back through `file`, which stays
// empty otherwise.
SiteFileLook Reference(const SiteBoundary& boundary, const std::string& path, OwnedFile& file)
{
    SiteFileLook look;
    look.sighting = boundary.look(path);
    if (look.sighting.kind == SiteBoundary::Sighting::Kind::File) {
        file = OpenSiteFile(path, look.notRegular, &look.facts);
        // errno belongs to the open just above, so no other call may come between. Something that
        // is not a regular file is told by its flag and leaves the error at 0.
        look.openError = !file && !look.notRegular ? errno : 0;
        look.hasFacts = static_cast<bool>(file);
    }
    return look;
}

TEST(SiteFileLooker, SeesEveryPathAsTheBoundaryDoesWhateverCameBefore)
{
    test::TempDir dir;
    dir.writeFile("site/a.txt", "aaa");
    dir.writeFile("site/sub/b.txt", "bb");
    dir.writeFile("site/sub/deep/c.txt", "c");
    dir.writeFile("site/site.qvn", "[general]");
    dir.writeFile("site/.site.qvn.Ab12Cd", "a killed save's");
    // The boundary's own list below names a "site.log" in the folder above the site, so this file
    // shares the name but not the path.
    dir.writeFile("site/sub/site.log", "an own file's name in another folder");
    dir.writeFile("site/locked.txt", "nobody may read this");
    dir.writeFile("site/closed/inside.txt", "behind a folder nobody may enter");
    dir.writeFile("outside/o.txt", "o");
    ASSERT_EQ(::mkfifo(dir.file("site/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("a.txt", dir.file("site/inner-link").c_str()), 0);
    ASSERT_EQ(::symlink("sub", dir.file("site/sub-link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("site/ext").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside/o.txt").c_str(), dir.file("site/ext-file").c_str()), 0);
    ASSERT_EQ(::symlink("site.qvn", dir.file("site/project-link").c_str()), 0);
    ASSERT_EQ(::symlink("self", dir.file("site/self").c_str()), 0);
    ::chmod(dir.file("site/locked.txt").c_str(), 0);
    ::chmod(dir.file("site/closed").c_str(), 0);
    constexpr uid_t kNobody = 65534;
    test::GiveTreeTo(dir.path(), kNobody, kNobody);

    const std::string site = dir.file("site");
    // Stored names use "\" between their parts; in the order a sorted table would give them, and
    // then once more out of it, so the folder the looker holds is sometimes the right one and
    // sometimes not.
    std::vector<std::string> paths;
    for (const char* name : {"..",
                             ".site.qvn.Ab12Cd",
                             "a.txt",
                             "a.txt\\x",
                             "closed",
                             "closed\\inside.txt",
                             "ext",
                             "ext\\o.txt",
                             "ext-file",
                             "fifo",
                             "inner-link",
                             "locked.txt",
                             "missing",
                             "project-link",
                             "self",
                             "site.qvn",
                             "sub",
                             "sub\\..",
                             "sub\\..\\..",
                             "sub\\.",
                             "sub\\b.txt",
                             "sub\\deep\\c.txt",
                             "sub\\deep\\..\\b.txt",
                             "sub\\missing",
                             "sub\\site.log",
                             "sub-link\\b.txt",
                             "sub-link\\deep\\c.txt",
                             "sub/b.txt"})
        paths.push_back(site + "/" + name);
    // The bound grows with the list, by one for every step of three, so the loop does end: 28
    // names become 42. From index 30 on it copies copies, as with paths[30], which is paths[6],
    // "ext". push_back copes with an argument taken from its own vector.
    for (std::size_t i = 0; i < paths.size(); i += 3)
        paths.push_back(paths[i]);

    // Mode 0 does not stop root, so "locked.txt" and "closed" would open normally without this
    // scope. It comes after the tree is finished, because building it needs the caller's own
    // rights.
    const test::UnprivilegedScope ordinaryUser(dir.path());
    for (const bool linksOutside : {false, true}) {
        const SiteBoundary boundary(site, linksOutside, {dir.file("site/site.qvn"), dir.file("site.log")});
        // One looker serves all the paths of a boundary, so that what it keeps from one path is
        // there when the next is asked. A new looker for each path would leave that untested.
        SiteFileLooker looker(boundary);
        for (const std::string& path : paths) {
            OwnedFile expectedFile;
            const SiteFileLook expected = Reference(boundary, path, expectedFile);
            SiteFileLook got;
            // Kept in a variable because Described still reads from the descriptor; it closes at
            // the end of the round.
            const OwnedFile gotFile = looker.look(path, got);
            EXPECT_EQ(Described(got, gotFile), Described(expected, expectedFile))
                << path << (linksOutside ? ", links outside allowed" : "");
        }
    }
}

} // namespace
} // namespace qvn
