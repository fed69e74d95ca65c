#pragma once

#include <string>
#include <string_view>

namespace qvn {

// Standard base64 with padding, as known_hosts, key files and certificate pins write it.
std::string Base64Text(std::string_view bytes);
// The bytes of base64 text; blanks and line breaks (a key file's lines) are passed over. Empty
// for text that is no base64.
std::string Base64Bytes(std::string_view text);

} // namespace qvn
