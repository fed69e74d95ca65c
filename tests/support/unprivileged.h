#pragma once

#include <string>

namespace qvn::test {

// Runs the rest of a scope with the permissions of an ordinary user, so permission checks apply
// even when the tests run as root (as in CI). Root gives up its effective user id to "nobody" and
// takes it back at the end; folder, which nobody could enter otherwise, becomes searchable.
class UnprivilegedScope {
  public:
    explicit UnprivilegedScope(const std::string& folder);
    ~UnprivilegedScope();
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;

  private:
    bool wasRoot_ = false;
};

} // namespace qvn::test
