/*
 * Matches host names against known_hosts fields, plain or hashed, and rewrites the file when a
 * host gets a new key. ReplaceKnownHostKey reads the whole file, leaves out the lines
 * KnownHostsFieldNames matches for the same key type, appends the new line and writes the result
 * in one go.
 */
#include "publish/known_hosts.h"

#include "platform/file_ops.h"
#include "platform/file_replacement.h"
#include "platform/system_info.h"
#include "publish/base64.h"

#include <cerrno>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sstream>
#include <vector>

namespace qvn {
namespace {

// OpenSSH's hashed names: HMAC-SHA1 of the name, keyed with the salt.
bool HashedNameIs(const std::string& pattern, const std::string& hostName)
{
    // The search starts behind the leading "|1|", which the caller has checked, so the bar found
    // is the one between salt and hash.
    const auto bar = pattern.find('|', 3);
    if (bar == std::string::npos)
        return false;
    const std::string salt = Base64Bytes(pattern.substr(3, bar - 3));
    const std::string hash = Base64Bytes(pattern.substr(bar + 1));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()),
         reinterpret_cast<const unsigned char*>(hostName.data()), hostName.size(), digest, &size);
    return !hash.empty() && hash == std::string(reinterpret_cast<const char*>(digest), size);
}

} // namespace

bool KnownHostsFieldNames(const std::string& field, const std::string& hostName)
{
    if (field.starts_with("|1|"))
        return HashedNameIs(field, hostName);
    std::istringstream patterns(field);
    for (std::string pattern; std::getline(patterns, pattern, ',');)
        if (pattern == hostName)
            return true;
    return false;
}

std::string ReplaceKnownHostKey(const std::string& knownHostsFile, const std::string& hostName,
                                const std::string& keyType, const std::string& keyBase64)
{
    const auto old = FileReadAll(knownHostsFile);
    // A file that does not exist counts as empty. Any other read error stops here, before the old
    // content could be overwritten with the new key alone.
    if (!old && old.error() != ENOENT)
        return SystemErrorText(old.error());
    std::string kept;
    std::istringstream lines(old ? *old : std::string());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string hosts;
        std::string type;
        // A blank line leaves both strings empty, so it matches no key type and is kept.
        fields >> hosts >> type;
        // Marker lines (@revoked, @cert-authority) and comments are no host's key.
        const bool replaced = !hosts.starts_with('@') && !hosts.starts_with('#') && type == keyType &&
                              KnownHostsFieldNames(hosts, hostName);
        // std::getline drops the line feed, so it is put back. A last line without one gets it
        // here, which keeps the appended key on a line of its own.
        if (!replaced)
            kept += line + "\n";
    }
    kept += hostName + " " + keyType + " " + keyBase64 + "\n";
    if (const WithReason<> written = ReplaceFileContents(knownHostsFile, kept); !written)
        return written.error();
    return {};
}

} // namespace qvn
