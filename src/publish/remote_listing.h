#pragma once

#include "publish/remote_session.h"

#include <cstdint>
#include <optional>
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

// One line of a LIST (either form above) as an item; nothing for a line in neither form ("total 12")
// and for "." and "..". A Unix line without a year ("Dec 22 09:00") lies in the year before now
// (seconds since 1970, UTC) when this year's date would be in the future.
std::optional<RemoteItem> ParseListingLine(const std::string& line, std::int64_t now);
// One line of an MLSD ("type=file;size=12;modify=20261222090000; name"); nothing for the
// folder's own and its parent's lines.
std::optional<RemoteItem> ParseMlsdLine(const std::string& line);

// The file that an answer to "STAT path" (the listing's lines inside its 211 to 213 reply) or to
// "MLST path" (one line of facts inside its 250 reply) shows for a path whose last part is `name`;
// nothing where it shows a folder, no line or several, or lines in no form these readers know.
std::optional<RemoteItem> FileOfStatReply(const std::string& reply, const std::string& name,
                                          std::int64_t now);
std::optional<RemoteItem> FileOfMlstReply(const std::string& reply, const std::string& name);

// "b.txt" of "www/a/b.txt": the name a listing of its folder shows.
std::string LastNamePart(const std::string& remoteName);

// Seconds since 1970-01-01 UTC of a calendar time in UTC; -1 for a date that does not exist.
std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second);

} // namespace qvn
