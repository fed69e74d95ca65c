/*
 * Translates transports, mode rules and upload orders to and from their project file spellings,
 * and gives the port a transport uses by default. An unknown spelling comes back as nullopt, so a
 * caller can tell it from a real value. Empty text is a valid mode rule and upload order, but no
 * transport.
 */
#include "project/project_settings.h"

#include <array>
#include <utility>

namespace qvn {
namespace {

// Both directions of the transport spelling read this one table, so they cannot drift apart.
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

std::optional<ModeRule> ModeRuleNamed(const std::string& text)
{
    if (text.empty())
        return ModeRule{};
    if (text == "local")
        return ModeRule{ModeRule::From::Local, 0};
    // Five octal digits are at most 32767, so the sum below cannot overflow.
    if (text.size() > 5)
        return std::nullopt;
    std::uint32_t bits = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '7')
            return std::nullopt;
        // "755" goes 7, 61, 493.
        bits = bits * 8 + static_cast<std::uint32_t>(digit - '0');
    }
    // Five digits may still be too much: "07777" passes, "10000" is 4096 and is refused.
    if (bits > 07777)
        return std::nullopt;
    return ModeRule{ModeRule::From::Fixed, bits};
}

std::string ModeRuleName(const ModeRule& rule)
{
    switch (rule.from) {
    case ModeRule::From::Local:
        return "local";
    case ModeRule::From::Fixed: {
        std::string octal;
        for (std::uint32_t bits = rule.bits; bits != 0 || octal.empty(); bits /= 8)
            octal.insert(octal.begin(), static_cast<char>('0' + bits % 8));
        // Pads to three digits, so 044 gives "044"; a file's "0755" comes back as "755".
        return octal.size() < 3 ? std::string(3 - octal.size(), '0') + octal : octal;
    }
    case ModeRule::From::Server:
        break;
    }
    return {};
}

std::string UploadOrderName(UploadOrder order)
{
    return order == UploadOrder::LiveSite ? "live" : "removals-first";
}

std::optional<UploadOrder> UploadOrderNamed(const std::string& name)
{
    if (name == "live")
        return UploadOrder::LiveSite;
    if (name == "removals-first" || name.empty())
        return UploadOrder::RemovalsFirst;
    return std::nullopt;
}

} // namespace qvn
