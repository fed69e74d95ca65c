/*
 * Does the groundwork shared by the FTP servers that start as root: it looks for the program, root
 * rights and the unprivileged account, then changes the served tree's owner and hashes the
 * password. The checks come first, so a machine that cannot run the server keeps its files as they
 * were.
 */
#include "support/root_peer.h"

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace qvn::test {

std::optional<RootPeerLogin> PrepareRootPeer(const std::string& name, const std::string& program,
                                             const std::string& unpackedRoot, const std::string& served,
                                             const std::string& password, const std::string& errorsPath,
                                             std::string& whyNot)
{
    if (access(program.c_str(), X_OK) != 0) {
        whyNot = name + " is not unpacked in " + unpackedRoot + " (scripts/build does it)";
        return std::nullopt;
    }
    if (geteuid() != 0) {
        whyNot = name + " needs root rights (it changes user and root folder for every login); run the "
                        "tests as root to include it";
        return std::nullopt;
    }
    const passwd* owner = getpwnam("nobody");
    const group* ownerGroup = getgrnam("nogroup");
    if (!owner || !ownerGroup) {
        whyNot = "there is no \"nobody\" user or \"nogroup\" group for " + name + "'s logins";
        return std::nullopt;
    }
    // The names are copied into strings because getpwnam and getgrnam return records that later
    // calls may overwrite. The hash is filled in last.
    RootPeerLogin login{owner->pw_uid, ownerGroup->gr_gid, owner->pw_name, ownerGroup->gr_name, {}};
    GiveTreeTo(served, login.user, login.group);
    // The password reaches openssl on its standard input.
    const RunResult hash = Run({"openssl", "passwd", "-6", "-stdin"}, password + "\n", errorsPath);
    // A lone newline has size 1 and holds no hash, so it counts as a failure too.
    if (hash.exitCode != 0 || hash.output.size() < 2) {
        whyNot = "openssl passwd failed: " + ReadFile(errorsPath);
        return std::nullopt;
    }
    // Drops the newline that ends openssl's output; left in, it would split the password file's
    // line in two.
    login.passwordHash = hash.output.substr(0, hash.output.size() - 1);
    return login;
}

} // namespace qvn::test
