#include "platform/file_replacement.h"

#include "platform/system_info.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {

namespace {

// A link is replaced where it points, so the link itself survives the save.
std::string ResolvedTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What a plain create would have given a new file: 0666 less the umask. The umask is read, not
// set and set back, which would give a file another thread creates meanwhile no mask at all.
mode_t NewFileMode()
{
    mode_t mask = 022;
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// The bytes of name's last extension with its dot; 0 for none.
std::size_t ExtensionLength(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? 0 : name.size() - dot;
}

// Why the file at target must stay as it is, or empty. A rename replaces a file whatever its own
// mode says (only the folder's mode counts), so a file the user made read-only, or one the
// system marks immutable or append-only, is checked here; root, whom the mode does not stop,
// is held to the write bits too.
std::string RefusalToReplace(const std::string& target)
{
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return {};
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return std::string("the file is write-protected (") + SystemErrorText(EACCES) + ")";
    const OwnedFile file(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        return {};
    int flags = 0;
    const bool locked =
        ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    return locked ? std::string("the file is marked immutable (") + SystemErrorText(EPERM) + ")"
                  : std::string();
}

} // namespace

FileReplacement::~FileReplacement()
{
    discard();
}

bool FileReplacement::begin(const std::string& path)
{
    discard();
    if (path.empty() || path.ends_with('/'))
        return fail(ENOENT);
    const bool newContents = kind_ == ReplacementKind::NewContents;
    target_ = newContents ? ReplacementTarget(path) : DiskPath(path);
    if (std::string refusal = newContents ? RefusalToReplace(target_) : std::string(); !refusal.empty()) {
        failureReason_ = std::move(refusal);
        return false;
    }
    const auto slash = target_.rfind('/');
    const std::string name = target_.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t extension = newContents ? 0 : ExtensionLength(name);
    temporary_ = FolderOf(target_) + "/." + name.substr(0, name.size() - extension) + ".XXXXXX" +
                 name.substr(name.size() - extension);
    // O_EXCL, which mkostemps implies, makes a new file or fails: a link planted at the
    // temporary's name is never followed.
    file_ = OwnedFile(::mkostemps(temporary_.data(), static_cast<int>(extension), O_CLOEXEC));
    if (!file_) {
        temporary_.clear();
        return fail(errno);
    }
    return true;
}

bool FileReplacement::commit()
{
    if (!file_)
        return false;
    struct stat old {};
    const bool keepsMode = kind_ == ReplacementKind::NewContents && ::stat(target_.c_str(), &old) == 0;
    const mode_t mode = keepsMode ? (old.st_mode & 07777) : NewFileMode();
    if (::fchmod(file_.get(), mode) != 0 || ::fsync(file_.get()) != 0)
        return fail(errno);
    // A rename replaces a link at the target itself, never the file it points to.
    if (!file_.close() || ::rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail(errno);
    temporary_.clear();
    // The rename itself reaches the disk only with its folder.
    if (const OwnedFile folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder)
        ::fsync(folder.get());
    return true;
}

void FileReplacement::writeFailed()
{
    fail(errno);
}

bool FileReplacement::fail(int error)
{
    failureReason_ = SystemErrorText(error);
    discard();
    return false;
}

void FileReplacement::discard()
{
    file_.reset();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

std::string ReplacementTarget(const std::string& path)
{
    return path.empty() ? std::string() : ResolvedTarget(DiskPath(path));
}

bool IsReplacementTemporary(std::string_view name, std::string_view targetName)
{
    constexpr std::size_t kRandomPart = 6; // the XXXXXX of mkostemp
    return name.size() == targetName.size() + 2 + kRandomPart && name.starts_with('.') &&
           name.substr(1, targetName.size()) == targetName && name[targetName.size() + 1] == '.';
}

namespace {

// Calls act(folder, name) for each temporary that a replacement of path left; false when none.
template <typename Act> bool ForEachLeftover(const std::string& path, Act act)
{
    const std::string target = ReplacementTarget(path);
    if (target.empty())
        return false;
    const auto slash = target.rfind('/');
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(FolderOf(target).c_str()), ::closedir);
    if (!folder)
        return false;
    bool any = false;
    while (const dirent* entry = ::readdir(folder.get())) {
        if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) &&
            IsReplacementTemporary(entry->d_name, name)) {
            any = true;
            act(::dirfd(folder.get()), entry->d_name);
        }
    }
    return any;
}

} // namespace

bool HasReplacementLeftovers(const std::string& path)
{
    return ForEachLeftover(path, [](int, const char*) {});
}

void RemoveReplacementLeftovers(const std::string& path)
{
    ForEachLeftover(path, [](int folder, const char* name) { ::unlinkat(folder, name, 0); });
}

WithReason<> ReplaceFileContents(const std::string& path, std::string_view contents)
{
    FileReplacement replacement;
    if (!replacement.begin(path))
        return std::unexpected(replacement.failureReason());
    if (!FileWriteAll(replacement.handle(), contents.data(), contents.size()))
        return std::unexpected(SystemErrorText(errno));
    if (!replacement.commit())
        return std::unexpected(replacement.failureReason());
    return {};
}

} // namespace qvn
