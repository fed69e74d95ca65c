#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace qvn::test {

// The login of an unpacked FTP server that runs as root and serves its user as nobody:nogroup.
struct RootPeerLogin {
    uid_t user;
    gid_t group;
    std::string userName;
    std::string groupName;
    std::string passwordHash; // SHA-512 crypt; the password itself never lands on disk
};

// Checks that program is unpacked and that the tests run as root, gives the served tree to nobody
// and crypts the password; nothing, with whyNot, when the server cannot run here. name is the
// server's for whyNot; errorsPath takes the helpers' standard error.
std::optional<RootPeerLogin> PrepareRootPeer(const std::string& name, const std::string& program,
                                             const std::string& unpackedRoot, const std::string& served,
                                             const std::string& password, const std::string& errorsPath,
                                             std::string& whyNot);

} // namespace qvn::test
