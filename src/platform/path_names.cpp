#include "platform/path_names.h"

namespace qvn {

std::string FileNamePart(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string ExtensionPart(const std::string& path)
{
    // Looking for the separator too means a dot in a folder name never yields an extension.
    const std::size_t mark = path.find_last_of(".\\/");
    if (mark == std::string::npos || path[mark] != '.')
        return {};
    return path.substr(mark + 1);
}

} // namespace qvn
