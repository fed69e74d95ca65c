#pragma once

#include "platform/file_ops.h"
#include "platform/with_reason.h"

#include <string>
#include <string_view>

namespace qvn {

// What a replacement puts at its path.
enum class ReplacementKind {
    // New contents of the file there: a link is followed to its file, which keeps its permissions,
    // and a write-protected or immutable file is refused.
    NewContents,
    // A new file of the user's in place of whatever stands there, a link itself included, never
    // written through. Its temporary keeps the name's last extension (".page.Ab12Cd.server"), so
    // that a rule for that extension covers a temporary a killed program left too.
    NewFile,
};

// Writes a file so that it ends up holding either all of the new contents or, after any failure,
// exactly what it held before: the contents go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the old one.
class FileReplacement {
  public:
    explicit FileReplacement(ReplacementKind kind = ReplacementKind::NewContents) : kind_(kind) {}
    ~FileReplacement(); // removes the temporary file unless it was committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file; false with failureReason() when it cannot be made.
    bool begin(const std::string& path);
    FileHandle handle() const { return file_.get(); }
    // Puts the new contents in place; false with failureReason(), the old file untouched.
    bool commit();
    // "No such file or directory" and the like: why the last step failed.
    const std::string& failureReason() const { return failureReason_; }
    // Takes a write that failed on handle(): the temporary goes, and errno is the reason.
    void writeFailed();

  private:
    bool fail(int error);
    void discard();

    ReplacementKind kind_;
    std::string target_;
    std::string temporary_;
    OwnedFile file_;
    std::string failureReason_;
};

// A small file written whole through a FileReplacement: all of contents, or the old file as it
// was and the reason.
WithReason<> ReplaceFileContents(const std::string& path, std::string_view contents);

// The file a replacement of path writes: path with its links resolved, as a disk path.
std::string ReplacementTarget(const std::string& path);
// Whether name is one of the temporaries that replacing a file named targetName (no folder) makes
// beside it: "." + targetName + "." + six characters.
bool IsReplacementTemporary(std::string_view name, std::string_view targetName);
// Whether earlier, killed replacements of path left temporaries beside it.
bool HasReplacementLeftovers(const std::string& path);
// Removes them. Only for a caller that knows no other process is replacing path right now.
void RemoveReplacementLeftovers(const std::string& path);

} // namespace qvn
