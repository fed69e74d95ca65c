#pragma once

#include <optional>
#include <string>

namespace qvn::test {

// Sets an environment variable for the rest of a scope and puts back what it was (or unsets it).
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace qvn::test
