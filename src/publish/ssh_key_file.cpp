#include "publish/ssh_key_file.h"

#include "platform/system_info.h"
#include "publish/base64.h"
#include "publish/known_hosts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qvn {
namespace {

constexpr std::size_t kLargestKeyFile = std::size_t{64} * 1024;

// One SSH "string" (a 32-bit length, then the bytes) at at; false when the data ends first.
bool TakeString(const std::string& data, std::size_t& at, std::string& value)
{
    if (data.size() < at + 4)
        return false;
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i)
        length = length << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    at += 4;
    if (data.size() - at < length)
        return false;
    value = data.substr(at, length);
    at += length;
    return true;
}

// "openssh-key-v1": cipher, KDF and its options, the number of keys, then the first public key in
// clear, whose first string is its type.
void ReadOpensshKey(const std::string& body, SshKeyFile& key)
{
    constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
    const std::string data = Base64Bytes(body);
    if (!data.starts_with(kMagic))
        return;
    std::size_t at = kMagic.size();
    std::string cipher, kdf, kdfOptions, publicKey, type;
    if (!TakeString(data, at, cipher) || !TakeString(data, at, kdf) || !TakeString(data, at, kdfOptions))
        return;
    key.encrypted = cipher != "none";
    at += 4; // the number of keys
    std::size_t inKey = 0;
    if (TakeString(data, at, publicKey) && TakeString(publicKey, inKey, type))
        key.type = type;
}

std::string Between(const std::string& text, const std::string& begin, const std::string& end)
{
    const auto start = text.find(begin);
    if (start == std::string::npos)
        return {};
    const auto from = start + begin.size();
    const auto stop = text.find(end, from);
    return stop == std::string::npos ? std::string() : text.substr(from, stop - from);
}

std::string PermissionText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

SshKeyFile ReadSshKeyFile(const std::string& path)
{
    SshKeyFile key;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        key.refusal = errno == ENOENT ? "The SSH key file " + path +
                                            " does not exist. Name the private key file in the project's "
                                            "settings, or leave it empty to log in with the SSH agent or "
                                            "the password."
                                      : "The SSH key file " + path + " cannot be reached (" +
                                            SystemErrorText(errno) + "). Check the file and its folders.";
        return key;
    }
    if (!S_ISREG(info.st_mode)) {
        key.refusal =
            "The SSH key file " + path + " is no file. Name the private key file in the project's settings.";
        return key;
    }
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
        key.refusal = "The SSH key file " + path + " may be read or changed by others (permissions " +
                      PermissionText(info.st_mode) +
                      "), so it is not used, as OpenSSH does not use it either. Make it private with: chmod "
                      "600 " +
                      path;
        return key;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(kLargestKeyFile, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad() || (!in && in.gcount() == 0 && info.st_size > 0)) {
        key.refusal = "The SSH key file " + path + " cannot be read (" + SystemErrorText(errno) +
                      "). Check its rights.";
        return key;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (const std::string body =
            Between(text, "-----BEGIN OPENSSH PRIVATE KEY-----", "-----END OPENSSH PRIVATE KEY-----");
        !body.empty()) {
        ReadOpensshKey(body, key);
    } else if (text.find("-----BEGIN RSA PRIVATE KEY-----") != std::string::npos) {
        key.type = "ssh-rsa";
        key.encrypted = text.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
    } else if (text.find("-----BEGIN EC PRIVATE KEY-----") != std::string::npos) {
        key.type = "ecdsa-sha2";
        key.encrypted = text.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
    } else {
        key.encrypted = text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos;
    }
    return key;
}

std::string CurlSshLibraryVersion()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const std::string library = info && info->libssh_version ? info->libssh_version : "";
    return library.starts_with("libssh2/") ? library.substr(8) : std::string();
}

bool SshLibrarySignsRsaOnlyWithSha1()
{
    int major = 0;
    int minor = 0;
    const std::string version = CurlSshLibraryVersion();
    if (version.empty() || std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2)
        return false;
    return major < 1 || (major == 1 && minor < 11);
}

std::string KnownHostKeyTypes(const std::string& knownHostsFile, const std::string& hostName)
{
    std::ifstream in(knownHostsFile);
    std::string types;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string names, type;
        fields >> names;
        if (names.starts_with("@")) // @cert-authority, @revoked: not a key of the host itself
            continue;
        if (!(fields >> type))
            continue;
        if (KnownHostsFieldNames(names, hostName))
            types += (types.empty() ? "" : " ") + type;
    }
    return types;
}

} // namespace qvn
