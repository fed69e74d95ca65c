#pragma once

#include "project/workspace.h"
#include "publish/remote_session.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qvn {

// A file or folder below the project's folder on the server.
struct ServerItem {
    RemoteKind kind = RemoteKind::File;
    std::int64_t size = -1;             // a file's bytes; -1 where the listing gives none
    std::int64_t modified = -1;         // seconds since 1970-01-01 UTC; -1 where unknown
    std::optional<std::uint32_t> crc32; // the server's CRC-32, where it was asked for
};

// By path below the project's folder on the server, "/" between parts, in byte order.
using ServerTree = std::map<std::string, ServerItem>;

// Makes one session of the project's transport, not yet open; see SessionMaker of the upload.
using TreeSessionMaker = std::function<std::unique_ptr<RemoteSession>(bool mayAskUser)>;

// Whether the server's CRC-32 of a listed file is wanted (its path, what the listing says of it).
using ChecksumWanted = std::function<bool(const std::string& path, const ServerItem& item)>;

struct ServerListing {
    ServerTree tree;
    bool checksumOffered = false; // the server computes CRC-32s (XCRC, HASH)
    int connections = 0;          // sessions that took part
};

// The project's folder on the server and everything below it, one listing per folder, the
// folders shared out over up to `connections` sessions at once, each on a thread of its own; the
// CRC-32s wanted are asked on the same sessions as their folders come in. The first session logs in
// on the calling thread (it may ask the user about the server's key); a session the server refuses
// beyond the first leaves the work to the others. The calling thread lets window messages through
// meanwhile, and Escape (cancelRequested) gives the listing up. Any folder that cannot be listed
// makes it a failure: half a tree would tell of files missing that are not.
SessionResult<ServerListing> ListServerTree(Workspace& ws, const TreeSessionMaker& makeSession,
                                            int connections, const ChecksumWanted& checksumWanted);

// How many files and folders the project's folder on the server holds (not below it), on one
// session; 0 for a folder that is not there.
SessionResult<std::size_t> ServerFolderItems(Workspace& ws, const TreeSessionMaker& makeSession);

// The project's folder on the server as a session names it: "" for the login folder, else
// without the trailing "/" (but "/" itself stays).
std::string ServerFolderName(const std::string& remoteFolder);

} // namespace qvn
