#include "platform/text_encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qvn {

namespace {

// Windows-1252 bytes 80 to 9F. The five bytes the code page leaves undefined map to the C1 controls
// of the same value, so every byte survives a round trip.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the valid UTF-8 sequence at the start of bytes, 0 when it is not valid.
std::size_t SequenceLength(std::string_view bytes, char32_t& code)
{
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return (code < minimum || code > 0x10FFFF || surrogate) ? 0 : length;
}

// The Windows-1252 byte for a character, or -1 when the code page has none.
int Windows1252Byte(char32_t code)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<int>(code);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == code)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

// The length of the run of ASCII bytes that text begins with.
std::size_t AsciiPrefixLength(std::string_view text)
{
    std::size_t length = 0;
    // Eight bytes at a time where none has its high bit set.
    for (std::uint64_t block; length + sizeof block <= text.size(); length += sizeof block) {
        std::memcpy(&block, text.data() + length, sizeof block);
        if ((block & 0x8080808080808080u) != 0)
            break;
    }
    while (length < text.size() && static_cast<unsigned char>(text[length]) < 0x80)
        ++length;
    return length;
}

} // namespace

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsValidUtf8(std::string_view bytes)
{
    char32_t code;
    while (!bytes.empty()) {
        // Project files are mostly ASCII, which is valid as it stands.
        bytes.remove_prefix(AsciiPrefixLength(bytes));
        if (bytes.empty())
            break;
        const std::size_t length = SequenceLength(bytes, code);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::optional<std::string_view> Utf8FileText(std::string_view bytes)
{
    if (!IsValidUtf8(bytes))
        return std::nullopt;
    // Editors may put a byte order mark in front; it is no part of the text.
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    return bytes;
}

std::string DecodeFileText(std::string_view bytes)
{
    if (const auto text = Utf8FileText(bytes))
        return std::string(*text);
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        AppendUtf8(text, value >= 0x80 && value < 0xA0 ? kHighControls[value - 0x80] : value);
    }
    return text;
}

bool FitsWindows1252(std::string_view utf8)
{
    if (AsciiPrefixLength(utf8) == utf8.size())
        return true;
    std::string encoded;
    char32_t code;
    for (std::string_view rest = utf8; !rest.empty();) {
        const std::size_t length = SequenceLength(rest, code);
        if (length == 0)
            return false;
        const int byte = Windows1252Byte(code);
        if (byte < 0)
            return false;
        encoded += static_cast<char>(byte);
        rest.remove_prefix(length);
    }
    // Bytes that happen to form valid UTF-8 would be read back as other characters; ASCII alone
    // reads back as itself, but this text has more.
    return !IsValidUtf8(encoded);
}

std::string EncodeFileText(std::string_view utf8, bool asWindows1252)
{
    std::string encoded;
    encoded.reserve(utf8.size());
    AppendFileText(encoded, utf8, asWindows1252);
    return encoded;
}

void AppendFileText(std::string& encoded, std::string_view utf8, bool asWindows1252)
{
    const std::size_t ascii = asWindows1252 ? AsciiPrefixLength(utf8) : utf8.size();
    encoded.append(utf8.substr(0, ascii));
    utf8.remove_prefix(ascii);
    char32_t code;
    while (!utf8.empty()) {
        const std::size_t length = SequenceLength(utf8, code);
        if (length == 0) {
            encoded += utf8[0]; // not UTF-8 in the first place: keep the byte
            utf8.remove_prefix(1);
            continue;
        }
        const int byte = Windows1252Byte(code);
        encoded += byte < 0 ? '?' : static_cast<char>(byte);
        utf8.remove_prefix(length);
    }
}

std::string ShownText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::string_view sequence = text.substr(i, length);
        // C1 controls (U+0080 to U+009F) move terminals as C0 controls do.
        const bool c1Control =
            lead == 0xC2 && sequence.size() == 2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
        if (lead >= 0x20 && lead != 0x7F && !c1Control && IsValidUtf8(sequence)) {
            shown += sequence;
            i += sequence.size();
        } else {
            shown += {'<', kHex[lead >> 4], kHex[lead & 0xF], '>'};
            ++i;
        }
    }
    return shown;
}

} // namespace qvn
