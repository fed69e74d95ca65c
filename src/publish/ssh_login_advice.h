#pragma once

#include "publish/ssh_key_file.h"

#include <string>
#include <vector>

namespace qvn {

// What an SFTP login tried, for saying why the server did not let it in.
struct SshLoginAttempt {
    std::string user;
    std::string keyFile;                   // empty: the SSH agent, then the password
    SshKeyFile key;                        // what keyFile is
    bool passwordGiven = false;            // the key's passphrase with a key file, else the login password
    std::vector<std::string> libraryNotes; // libcurl's account of the login, one line each
};

// What went wrong and what to do, for a login the server refused or that never reached it; empty
// when a wrong login password is all it can be.
std::string RefusedLoginAdvice(const SshLoginAttempt& attempt);

// Before any connection: what stands in the way of logging in with the key file at all; empty
// when nothing does.
std::string KeyFileLoginObstacle(const SshLoginAttempt& attempt);

// For a connection that failed before any host key was shown: the advice when the known hosts
// hold only RSA keys for the host, which this SSH library then insists on; empty otherwise.
std::string RsaOnlyKnownHostAdvice(const std::string& knownHostsFile, const std::string& hostName);

} // namespace qvn
