#pragma once

#include "publish/remote_session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvn {

// What a listing says of a name (the last part of a remote name), from its lines in the Unix form
// ("drwxr-xr-x 2 u g 4096 Dec 22 09:00 name", as FTP servers and SFTP through libcurl give them)
// or the DOS one ("12-22-26 09:00AM <DIR> name"): the kind, Missing when no line names it, and the
// size of a file, -1 where the line gives none.
struct ListedName {
    RemoteKind kind = RemoteKind::Missing;
    std::int64_t size = -1;
};
ListedName FindInListing(const std::vector<std::string>& lines, const std::string& name);

// "b.txt" of "www/a/b.txt": the name a listing of its folder shows.
std::string LastNamePart(const std::string& remoteName);

} // namespace qvn
