#pragma once

#include <string>

namespace qvn::test {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return path_; }
    // path() + "/" + relative; parent folders are created as needed.
    std::string file(const std::string& relative) const;
    std::string writeFile(const std::string& relative, const std::string& content) const;
    std::string makeFolder(const std::string& relative) const;

  private:
    std::string path_;
};

std::string ReadWholeFile(const std::string& path);

// Root and everything below it change owner to user, and every folder above root lets everyone
// pass: for servers that enter root as the login's user.
void GiveTreeTo(const std::string& root, unsigned user, unsigned group);

} // namespace qvn::test
