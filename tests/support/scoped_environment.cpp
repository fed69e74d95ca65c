/*
 * Replaces an environment variable while the object lives and restores it afterwards.
 */
#include "support/scoped_environment.h"

#include <cstdlib>
#include <utility>

namespace qvn::test {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name))
{
    // Copied before setenv, which may invalidate getenv's pointer. Unset leaves previous_ empty,
    // unlike a variable set to "".
    if (const char* old = std::getenv(name_.c_str()))
        previous_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace qvn::test
