#pragma once

#include <string>

namespace qvn {

// Whether a host field of OpenSSH's known_hosts ("a.example,[b.example]:2222", or a hashed
// "|1|salt|hash") names the host exactly as it is written there ("host" or "[host]:port").
// Patterns with wildcards or negations name nothing here.
bool KnownHostsFieldNames(const std::string& field, const std::string& hostName);

// Puts the host's new key of that type in place of the lines that held another one for it, and
// keeps every other line as it was; the file is replaced whole or not at all. Empty on success,
// else why not.
std::string ReplaceKnownHostKey(const std::string& knownHostsFile, const std::string& hostName,
                                const std::string& keyType, const std::string& keyBase64);

} // namespace qvn
