/*
 * Works out where the user's settings belong from the environment, with the account database as
 * the last resort, and creates such a folder level by level.
 */
#include "platform/user_config.h"

#include "platform/system_info.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {

std::string UserConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over in favour of the home folder.
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/quorvane";
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        const passwd* account = getpwuid(getuid());
        home = account ? account->pw_dir : nullptr;
    }
    return std::string(home ? home : "") + "/.config/quorvane";
}

WithReason<> MakePrivateFolders(const std::string& folder)
{
    // Starting at 1 skips the leading slash: "/a/b" makes "/a", then "/a/b", where npos takes the
    // whole path and ends the loop.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // A folder that already exists is accepted and keeps its permissions.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(part + ": " + SystemErrorText(errno));
        if (slash == std::string::npos)
            return {};
    }
}

} // namespace qvn
