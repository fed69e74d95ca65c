#include "project/project_settings.h"

#include <array>
#include <utility>

namespace qvn {
namespace {

constexpr std::array<std::pair<Transport, const char*>, 4> kNames{{
    {Transport::Ftp, "ftp"},
    {Transport::Ftps, "ftps"},
    {Transport::FtpsImplicit, "ftps-implicit"},
    {Transport::Sftp, "sftp"},
}};

} // namespace

std::string TransportName(Transport transport)
{
    for (const auto& [value, name] : kNames)
        if (value == transport)
            return name;
    return "ftp";
}

std::optional<Transport> TransportNamed(const std::string& name)
{
    for (const auto& [value, spelling] : kNames)
        if (name == spelling)
            return value;
    return std::nullopt;
}

int DefaultPort(Transport transport)
{
    switch (transport) {
    case Transport::FtpsImplicit:
        return 990;
    case Transport::Sftp:
        return 22;
    case Transport::Ftp:
    case Transport::Ftps:
        break;
    }
    return 21;
}

} // namespace qvn
