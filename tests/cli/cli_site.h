#pragma once

#include "support/ftp_servers.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <string>

namespace qvn::test {

// A small local site, a folder for the server's tree with the remote folder www/ in it, and a
// project file for them as a user leaves it after the settings dialog (password still in clear).
// The password key lands in the temporary folder, never in the user's own config folder.
struct CliSite {
    CliSite()
    {
        setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        dir.writeFile("site/index.html", "<h1>Bakery</h1>\n");
        dir.writeFile("site/css/site.css", "h1 { color: brown; }\n");
        dir.writeFile("site/blog/2024/opening.html", "<p>The oven is lit.</p>\n");
        dir.makeFolder("server/www");
    }

    // keys: more lines of [general], each ended by CR LF.
    void writeProject(const std::string& server, const std::string& password,
                      const std::string& keys = {}) const
    {
        dir.writeFile("site.qvn",
                      "[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=" + server +
                          "\r\nuser=" + login.user + "\r\npassword=" + password + "\r\nlocal=" + site +
                          "\r\nremote=/www/\r\ncount=-1\r\ntolowercase=0\r\n" + keys + "[files]\r\n");
    }
    void writeProject(const FtpServer& server, const std::string& keys = {}) const
    {
        writeProject(server.address(), login.password, keys);
    }

    std::map<std::string, std::string> remoteTree() const { return TreeContents(dir.file("server/www")); }
    std::map<std::string, std::string> localTree() const { return TreeContents(site); }

    TempDir dir;
    std::string configFolder = dir.makeFolder("config");
    std::string site = dir.makeFolder("site");
    std::string serverRoot = dir.file("server");
    std::string project = dir.file("site.qvn");
    std::string log = dir.file("site.log");
    FtpLogin login{"qvn", RandomPassword()};
};

} // namespace qvn::test
