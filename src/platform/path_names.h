#pragma once

#include <string>

namespace qvn {

// Both treat "\" and "/" alike as separators.
std::string FileNamePart(const std::string& path);
std::string ExtensionPart(const std::string& path);

} // namespace qvn
