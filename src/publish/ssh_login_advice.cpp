/*
 * Builds the sentences that tell a user why an SFTP login cannot work or did not work, and what to
 * change. One check needs only facts about the key file and can run before connecting. Another
 * reads libcurl's notes after a failed login, and a third looks at the key types known_hosts holds
 * for the host. Nothing is kept between calls, and an empty string means there is no advice to
 * give.
 */
#include "publish/ssh_login_advice.h"

#include <algorithm>
#include <sstream>

namespace qvn {
namespace {

// libcurl's note on a key it could not use: "SSH public key authentication failed: <reason>".
std::string KeyFailureNote(const std::vector<std::string>& notes)
{
    // The mark ends in a blank, so what follows it is the bare reason: "SSH public key
    // authentication failed: Wrong passphrase" gives "Wrong passphrase". The first note with the
    // mark wins.
    constexpr std::string_view kMark = "SSH public key authentication failed: ";
    for (const std::string& note : notes)
        if (const auto at = note.find(kMark); at != std::string::npos)
            return note.substr(at + kMark.size());
    return {};
}

// libssh2 could not make a key of the file: a wrong passphrase, or no private key it knows.
bool KeyNotOpened(const std::string& reason)
{
    // Matches anywhere in the reason, upper and lower case distinct. An empty reason matches
    // nothing, so a login without such a note gets the advice for a key the server turned down.
    for (const char* mark : {"Unable to extract public key", "Wrong passphrase", "Unable to decrypt",
                             "Invalid key data", "Unable to open", "unrecognized private key"})
        if (reason.find(mark) != std::string::npos)
            return true;
    return false;
}

std::string RsaKeyAdvice(const SshLoginAttempt& attempt)
{
    return "The server did not accept the RSA key " + attempt.keyFile + " for the user " + attempt.user +
           ". If its public key is in that user's authorized_keys on the server, this is why: the SSH "
           "library this program logs in through (libssh2 " +
           CurlSshLibraryVersion() +
           ") signs with RSA keys only by ssh-rsa (SHA-1), which OpenSSH 8.8 and later refuse, and "
           "Debian offers no libssh2 for this system that signs by rsa-sha2. Use an ed25519 or ECDSA "
           "key: make one with ssh-keygen -t ed25519, add the line of its .pub file to the server's "
           "authorized_keys and name the new key in the project's settings.";
}

} // namespace

std::string KeyFileLoginObstacle(const SshLoginAttempt& attempt)
{
    if (attempt.keyFile.empty())
        return {};
    // A refused file comes before the passphrase question, since no passphrase would make it
    // usable.
    if (!attempt.key.refusal.empty())
        return attempt.key.refusal;
    if (attempt.key.encrypted && !attempt.passwordGiven)
        return "The SSH key file " + attempt.keyFile +
               " is protected by a passphrase, and the project holds none. Enter the key's passphrase as "
               "the project's password: it opens the key here and never goes to the server.";
    return {};
}

std::string RefusedLoginAdvice(const SshLoginAttempt& attempt)
{
    if (attempt.keyFile.empty()) {
        if (attempt.passwordGiven)
            return {};
        return std::string("No SSH key file is named, the project holds no password, and the SSH agent "
                           "offered no key the server accepts for the user ") +
               attempt.user +
               ". Name a private key file or enter the password in the project's settings, or add the key "
               "to the agent (ssh-add) before the run.";
    }
    const std::string reason = KeyFailureNote(attempt.libraryNotes);
    // Must come before the RSA check: a key that was never opened was not judged by the server, so
    // its type explains nothing. The encrypted flag then separates a wrong passphrase from a file
    // that holds no readable private key.
    if (KeyNotOpened(reason))
        return attempt.key.encrypted
                   ? "The passphrase does not open the SSH key file " + attempt.keyFile +
                         ". Enter the key's passphrase as the project's password."
                   : "The SSH key file " + attempt.keyFile + " could not be read as a private key (" +
                         reason + "). Name the private key file (not its .pub) in the project's settings.";
    // Needs both the key type and the library's limit; an RSA key with a newer library gets the
    // general advice below.
    if (attempt.key.type == "ssh-rsa" && SshLibrarySignsRsaOnlyWithSha1())
        return RsaKeyAdvice(attempt);
    return "The server did not accept the key " + attempt.keyFile + " for the user " + attempt.user +
           ". Add the line of its public key (" + attempt.keyFile +
           ".pub) to that user's ~/.ssh/authorized_keys on the server, or name the key that is there.";
}

std::string RsaOnlyKnownHostAdvice(const std::string& knownHostsFile, const std::string& hostName)
{
    std::istringstream types(KnownHostKeyTypes(knownHostsFile, hostName));
    // onlyRsa starts out true and would stay so for an empty list, hence the separate any.
    // "ssh-rsa ssh-ed25519" ends with onlyRsa false and gives no advice; "ssh-rsa" alone gives it.
    bool any = false;
    bool onlyRsa = true;
    for (std::string type; types >> type;) {
        any = true;
        onlyRsa = onlyRsa && type == "ssh-rsa";
    }
    if (!any || !onlyRsa)
        return {};
    return "The known hosts (" + knownHostsFile + ") hold only an RSA key for " + hostName +
           ", so the SSH library asks the server for an RSA host key, and the server offers none that it "
           "can check (OpenSSH 8.8 and later sign RSA host keys only by rsa-sha2). Remove the old line with "
           "ssh-keygen -R '" +
           hostName + "' -f " + knownHostsFile +
           " and upload from the project in Quorvane's window, which shows the server's current key "
           "to confirm; or add the server's ed25519 or ECDSA key to the known hosts yourself.";
}

} // namespace qvn
