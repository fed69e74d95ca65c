/*
 * Gives each test a folder of its own that disappears with the object, and helpers to fill it,
 * read files back and hand a tree to another user. The paths returned are plain strings and do not
 * keep the folder alive, so the TempDir must outlive their use.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace qvn::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qvn-test-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder with mode 0700, so other users
    // cannot enter it until GiveTreeTo or a chmod opens it.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Errors go into this variable because a destructor must not throw.
    std::error_code ignored;
    // Tests may leave folders without write or search permission behind.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The owner's rights are added before the iterator steps on, which lets it enter a locked
        // folder. Links are skipped because permissions() would follow them and change a target
        // that may lie outside.
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& relative) const
{
    return path_ + "/" + relative;
}

std::string TempDir::writeFile(const std::string& relative, const std::string& content) const
{
    const std::filesystem::path full = file(relative);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full.string();
}

std::string TempDir::makeFolder(const std::string& relative) const
{
    const std::string full = file(relative);
    std::filesystem::create_directories(full);
    return full;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void GiveTreeTo(const std::string& root, unsigned user, unsigned group)
{
    namespace fs = std::filesystem;
    // Another user needs search permission on each folder above root. For "/tmp/a/site" that is
    // "/tmp/a" and "/tmp"; the walk stops at "/".
    for (fs::path at = fs::path(root).parent_path(); !at.empty() && at != at.root_path();
         at = at.parent_path()) {
        std::error_code ignored;
        fs::permissions(at, fs::perms::others_exec, fs::perm_options::add, ignored);
    }
    const auto give = [&](const fs::path& path) {
        // lchown changes a link itself rather than the file it points to.
        if (lchown(path.c_str(), user, group) != 0)
            throw std::runtime_error("cannot give " + path.string() + " to the test's user");
    };
    // The recursive iterator yields only what lies below root, so root is given separately.
    give(root);
    for (const auto& item : fs::recursive_directory_iterator(root))
        give(item.path());
}

} // namespace qvn::test
