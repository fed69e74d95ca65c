/*
 * Converts between bytes and base64 text with OpenSSL's block functions, which leave buffer sizes
 * and padding to the caller.
 */
#include "publish/base64.h"

#include <openssl/evp.h>
#include <vector>

namespace qvn {

std::string Base64Text(std::string_view bytes)
{
    // Four characters for each started group of three bytes, plus the closing NUL that OpenSSL
    // writes: 4 bytes need 9.
    std::vector<unsigned char> text(4 * ((bytes.size() + 2) / 3) + 1);
    const int written = EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(written));
}

std::string Base64Bytes(std::string_view text)
{
    std::string compact;
    for (const char c : text)
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
            compact += c;
    // Padded base64 comes in groups of four characters; any other length is refused.
    if (compact.size() % 4 != 0)
        return {};
    std::vector<unsigned char> bytes(compact.size() / 4 * 3 + 1);
    const int size = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                     static_cast<int>(compact.size()));
    if (size < 0)
        return {};
    std::size_t kept = static_cast<std::size_t>(size);
    // "QQ==" decodes to 3 bytes; its two padding signs bring that down to 1.
    for (std::size_t i = compact.size(); i > 0 && compact[i - 1] == '=' && kept > 0; --i)
        --kept; // the decoder counts padding as bytes
    return std::string(reinterpret_cast<const char*>(bytes.data()), kept);
}

} // namespace qvn
