// Both ways of putting a file in place whole: new contents for the file a path leads to, and a
// new file at the path whatever stands there.
#include "platform/file_replacement.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::test {
namespace {

// Lists a folder without "." and "..", hidden names included, so a leftover temporary shows up.
// The names are sorted because readdir promises no order; a folder that cannot be opened gives an
// empty list.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// lstat looks at the link itself, so a symbolic link is told from the file it leads to. If it
// fails, the check is reported and the zeroed info makes the mode 0.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Runs one replacement from begin to commit and returns false if either fails. namesWhileWriting
// receives the folder's names after the write and before the commit, while the temporary still
// exists; path must hold a "/" for the folder to be cut from it.
bool Replace(ReplacementKind kind, const std::string& path, const std::string& contents,
             std::vector<std::string>* namesWhileWriting = nullptr)
{
    FileReplacement replacement(kind);
    if (!replacement.begin(path))
        return false;
    EXPECT_TRUE(FileWriteAll(replacement.handle(), contents.data(), contents.size()));
    if (namesWhileWriting)
        *namesWhileWriting = NamesIn(path.substr(0, path.rfind('/')));
    return replacement.commit();
}

TEST(FileReplacement, ALinkAtThePathIsFollowedForNewContentsAndReplacedByANewFile)
{
    TempDir dir;
    dir.writeFile("real.html", "old");
    ASSERT_EQ(::chmod(dir.file("real.html").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real.html", dir.file("link.html").c_str()), 0);

    ASSERT_TRUE(Replace(ReplacementKind::NewContents, dir.file("link.html"), "new contents"));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.file("link.html")))) << "the link survives";
    EXPECT_EQ(ReadWholeFile(dir.file("real.html")), "new contents");
    EXPECT_EQ(ModeOf(dir.file("real.html")) & 07777, 0640u) << "the file keeps its permissions";

    // The umask belongs to the whole process, so it is put back before an ASSERT can leave the
    // test. 0666 without the bits of 027 is 0640.
    const mode_t mask = ::umask(027);
    const bool replaced = Replace(ReplacementKind::NewFile, dir.file("link.html"), "a new file");
    ::umask(mask);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(S_ISREG(ModeOf(dir.file("link.html")))) << "the link itself is replaced";
    EXPECT_EQ(ModeOf(dir.file("link.html")) & 07777, 0640u) << "0666 less the umask";
    EXPECT_EQ(ReadWholeFile(dir.file("link.html")), "a new file");
    EXPECT_EQ(ReadWholeFile(dir.file("real.html")), "new contents") << "never written through";
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"link.html", "real.html"}));
}

TEST(FileReplacement, TemporariesAreHiddenAndANewFileKeepsItsExtension)
{
    TempDir dir;
    std::vector<std::string> names;
    ASSERT_TRUE(Replace(ReplacementKind::NewContents, dir.file("site.qvn"), "x", &names));
    // site.qvn does not exist yet, so the one name in the folder is the temporary.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsReplacementTemporary(names[0], "site.qvn")) << names[0];

    ASSERT_TRUE(Replace(ReplacementKind::NewFile, dir.file("page.html.server"), "x", &names));
    // These are site.qvn from the first replacement and the new temporary; page.html.server
    // appears only with the commit.
    ASSERT_EQ(names.size(), 2u);
    const std::string& temporary = names[0]; // "." sorts first
    EXPECT_TRUE(temporary.starts_with(".page.html.") && temporary.ends_with(".server") &&
                temporary.size() == std::string(".page.html.XXXXXX.server").size())
        << temporary;
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"page.html.server", "site.qvn"}));
}

TEST(FileReplacement, AFailedWriteOrAMissingFolderLeavesWhatWasThere)
{
    TempDir dir;
    for (const ReplacementKind kind : {ReplacementKind::NewContents, ReplacementKind::NewFile}) {
        dir.writeFile("page.html", "old");
        {
            // The inner block ends the replacement's life before the folder is listed, so a
            // temporary that outlived its destructor would be found.
            FileReplacement replacement(kind);
            ASSERT_TRUE(replacement.begin(dir.file("page.html")));
            // The reason reported below comes from errno, which is set by hand here to act out a
            // full disk.
            errno = ENOSPC;
            replacement.writeFailed();
            EXPECT_EQ(replacement.failureReason(), "No space left on device");
            EXPECT_FALSE(replacement.commit());
        }
        EXPECT_EQ(ReadWholeFile(dir.file("page.html")), "old");
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"page.html"});

        FileReplacement elsewhere(kind);
        EXPECT_FALSE(elsewhere.begin(dir.file("missing/page.html")));
        EXPECT_EQ(elsewhere.failureReason(), "No such file or directory");
    }
}

} // namespace
} // namespace qvn::test
