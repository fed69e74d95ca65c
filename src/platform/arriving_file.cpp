#include "platform/arriving_file.h"

#include "platform/system_info.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {

namespace {

constexpr const char* kRandomPart = "XXXXXX"; // mkostemps fills it in

// The bytes of name's last extension with its dot, which stay behind the random part; 0 for none.
std::size_t ExtensionLength(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? 0 : name.size() - dot;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a plain create would have given a new file: 0666 less the umask.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string ArrivalTemplate(const std::string& name)
{
    const std::size_t stem = name.size() - ExtensionLength(name);
    return "." + name.substr(0, stem) + "." + kRandomPart + name.substr(stem);
}

ArrivingFile::~ArrivingFile()
{
    discard();
}

bool ArrivingFile::begin(const std::string& path)
{
    discard();
    target_ = DiskPath(path);
    if (NameOf(target_).empty())
        return fail(ENOENT);
    const std::string name = NameOf(target_);
    const auto extension = static_cast<int>(ExtensionLength(name));
    temporary_ = FolderOf(target_) + "/" + ArrivalTemplate(name);
    // O_EXCL, which mkostemps implies, creates a new file or fails: a link planted at the
    // temporary's name is never followed.
    file_ = OwnedFile(::mkostemps(temporary_.data(), extension, O_CLOEXEC));
    if (!file_) {
        temporary_.clear();
        return fail(errno);
    }
    return true;
}

bool ArrivingFile::commit()
{
    if (!file_)
        return false;
    if (::fchmod(file_.get(), NewFileMode()) != 0 || ::fsync(file_.get()) != 0)
        return fail(errno);
    // rename replaces a link at the target itself, never the file it points to.
    if (!file_.close() || ::rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail(errno);
    temporary_.clear();
    if (const OwnedFile folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder)
        ::fsync(folder.get());
    return true;
}

void ArrivingFile::writeFailed()
{
    fail(errno);
}

bool ArrivingFile::fail(int error)
{
    failureReason_ = SystemErrorText(error);
    discard();
    return false;
}

void ArrivingFile::discard()
{
    file_.reset();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

} // namespace qvn
