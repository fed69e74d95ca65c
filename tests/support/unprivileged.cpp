/*
 * Switches only the effective user id for a scope; the real id stays root's, so the destructor can
 * switch back.
 */
#include "support/unprivileged.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn::test {

namespace {
constexpr uid_t kNobody = 65534;
}

UnprivilegedScope::UnprivilegedScope(const std::string& folder) : wasRoot_(geteuid() == 0)
{
    if (!wasRoot_)
        return;
    // chmod comes first, while the process still has root's rights.
    if (chmod(folder.c_str(), 0711) != 0 || seteuid(kNobody) != 0)
        throw std::runtime_error("cannot run as an ordinary user");
}

UnprivilegedScope::~UnprivilegedScope()
{
    if (wasRoot_ && seteuid(0) != 0)
        std::terminate(); // later tests would run with the wrong rights
}

} // namespace qvn::test
