#pragma once

#include "platform/file_ops.h"

#include <string>

namespace qvn {

// A file that appears under its name only once it is whole: written to a new temporary in the
// same folder, renamed over the name at the end. Whatever stands at the name (a file, a link) is
// replaced, never written through; after any failure the name holds what it held before.
class ArrivingFile {
  public:
    ArrivingFile() = default;
    ~ArrivingFile(); // removes the temporary unless committed
    ArrivingFile(const ArrivingFile&) = delete;
    ArrivingFile& operator=(const ArrivingFile&) = delete;

    // Creates the temporary beside path; false with failureReason() when it cannot be made.
    bool begin(const std::string& path);
    FileHandle handle() const { return file_.get(); }
    // Puts the file under its name, readable as a new file of the user's; false with
    // failureReason(), the name untouched.
    bool commit();
    // "No space left on device" and the like: why the last step failed.
    const std::string& failureReason() const { return failureReason_; }
    // Takes a write that failed on handle(): the temporary goes, and errno is the reason.
    void writeFailed();

  private:
    bool fail(int error);
    void discard();

    std::string target_;
    std::string temporary_;
    OwnedFile file_;
    std::string failureReason_;
};

// The temporary an arriving file named name (no folder) is written to, before its random part is
// filled in: "." + name with "XXXXXX" before its last extension, so that a rule for that extension
// covers a temporary that a killed program left too (".page.XXXXXX.server").
std::string ArrivalTemplate(const std::string& name);

} // namespace qvn
