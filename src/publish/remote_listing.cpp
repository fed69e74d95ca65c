#include "publish/remote_listing.h"

#include <algorithm>
#include <charconv>

namespace qvn {
namespace {

// What one line of a listing says of the name; Missing for a line about another name or in
// neither form FindInListing knows.
ListedName ListedLine(const std::string& line, const std::string& name)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    const auto nextField = [&] {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos)
            return false;
        const auto end = std::min(line.find(' ', at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end;
        return true;
    };
    const bool unix = !line.empty() && (line[0] == 'd' || line[0] == '-' || line[0] == 'l');
    const std::size_t fieldsBeforeName = unix ? 8 : 3;
    while (fields.size() < fieldsBeforeName && nextField()) {
    }
    if (fields.size() < fieldsBeforeName || at >= line.size())
        return {};
    // Unix listings put one blank before the name, which may itself begin with blanks; DOS ones pad
    // the name's column.
    const std::size_t nameStart = unix ? at + 1 : line.find_first_not_of(' ', at);
    if (nameStart == std::string::npos)
        return {};
    std::string listed = line.substr(nameStart);
    if (unix && line[0] == 'l')
        listed = listed.substr(0, listed.find(" -> "));
    if (LastNamePart(listed) != name)
        return {};
    const bool folder = unix ? line[0] == 'd' : fields[2] == "<DIR>";
    ListedName found{folder ? RemoteKind::Folder : RemoteKind::File, -1};
    const std::string& size = fields[unix ? 4 : 2];
    std::int64_t bytes = 0;
    if (!folder && std::from_chars(size.data(), size.data() + size.size(), bytes).ec == std::errc())
        found.size = bytes;
    return found;
}

} // namespace

std::string LastNamePart(const std::string& remoteName)
{
    const auto slash = remoteName.find_last_of('/');
    return slash == std::string::npos ? remoteName : remoteName.substr(slash + 1);
}

ListedName FindInListing(const std::vector<std::string>& lines, const std::string& name)
{
    for (const std::string& line : lines)
        if (const ListedName found = ListedLine(line, name); found.kind != RemoteKind::Missing)
            return found;
    return {};
}

} // namespace qvn
