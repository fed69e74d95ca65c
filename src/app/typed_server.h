#pragma once

#include "project/project_settings.h"

#include <optional>
#include <string>

namespace qvn {

// What the server field of the settings dialog holds once a URL typed there is taken apart.
struct TypedServer {
    std::string server;                 // "host", "host:port" or "[v6address]:port"
    std::optional<Transport> transport; // when a URL named one
    std::string folder;                 // the URL's path as the folder on the server, "" for none
    std::string user;                   // the URL's user name, "" for none
};

// A host name (with a port after a colon) as it is, or a URL of the transports
// ("ftp://", "ftps://" for implicit TLS, "ftpes://" for explicit TLS, "sftp://") taken apart;
// ftp:// keeps an FTP transport already chosen, so typing one never turns TLS off by itself.
// nullopt for anything else: another scheme, blanks, a path without a scheme, a bad port.
std::optional<TypedServer> ReadTypedServer(const std::string& typed, Transport chosen);

} // namespace qvn
