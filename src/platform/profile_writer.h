#pragma once

#include <string>

namespace qvn {

// Sets one key of a profile file: the first line that the reader would take for the key is
// rewritten, or the key is added after the last line of its section (the section is added at the
// end when the file lacks it). Every other byte of the file stays as it was, and an added line
// ends the way the file's lines end. A missing file is created. False when the file cannot be
// written; it is then unchanged.
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path);

} // namespace qvn
