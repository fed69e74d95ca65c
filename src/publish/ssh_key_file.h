#pragma once

#include <string>

namespace qvn {

// What the private key file of an SFTP login is, read from its unencrypted parts only.
struct SshKeyFile {
    // Why the file cannot be used at all, as a sentence that says what to do; empty when usable.
    // Like OpenSSH, a key of this user's own that group or others may read is refused.
    std::string refusal;
    std::string type;       // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256"; empty when unknown
    bool encrypted = false; // opens only with its passphrase
};

SshKeyFile ReadSshKeyFile(const std::string& path);

// "1.10.0": the libssh2 that libcurl logs in through; empty when it uses none.
std::string CurlSshLibraryVersion();
// Whether that library signs with RSA keys only by ssh-rsa (SHA-1), which OpenSSH 8.8 and later
// refuse: libssh2 before 1.11.
bool SshLibrarySignsRsaOnlyWithSha1();

// The key types known_hosts holds for hostName ("host" or "[host]:port"), hashed names included,
// separated by blanks; empty when it holds none.
std::string KnownHostKeyTypes(const std::string& knownHostsFile, const std::string& hostName);

} // namespace qvn
