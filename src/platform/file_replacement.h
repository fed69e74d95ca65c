#pragma once

#include "platform/file_ops.h"

#include <string>

namespace qvn {

// Writes a file so that it ends up holding either all of the new contents or, after any failure,
// exactly what it held before: the contents go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the old one with the old one's permissions.
class FileReplacement {
  public:
    FileReplacement() = default;
    ~FileReplacement(); // removes the temporary file unless it was committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file; false with failureReason() when it cannot be made.
    bool begin(const std::string& path);
    FileHandle handle() const { return file_; }
    // Puts the new contents in place; false with failureReason(), the old file untouched.
    bool commit();
    // "No such file or directory" and the like: why the last step failed.
    const std::string& failureReason() const { return failureReason_; }

  private:
    bool fail(int error);
    void discard();

    std::string target_;
    std::string temporary_;
    FileHandle file_ = kInvalidHandle;
    std::string failureReason_;
};

} // namespace qvn
