/*
 * Lowers file names and splits them into characters without relying on the process locale.
 * LowerCase takes the short ASCII way when the text is plain ASCII or invalid UTF-8, or when the
 * system has no "C.UTF-8" locale; otherwise it maps the output of CodePoints one character at a
 * time and encodes it again.
 */
#include "local/unicode_text.h"

#include "platform/ascii_text.h"
#include "platform/text_encoding.h"

#include <locale>
#include <optional>

namespace qvn {

namespace {

const std::ctype<wchar_t>* UnicodeCase()
{
    // The process locale may be "C"; the letter mappings must not depend on the environment.
    static const std::optional<std::locale> locale = []() -> std::optional<std::locale> {
        try {
            return std::locale("C.UTF-8");
        } catch (const std::runtime_error&) {
            return std::nullopt;
        }
    }();
    // The facet belongs to the static locale, so the pointer stays valid after the return.
    return locale ? &std::use_facet<std::ctype<wchar_t>>(*locale) : nullptr;
}

} // namespace

std::string LowerCase(std::string_view text)
{
    std::string lower;
    lower.reserve(text.size());
    const std::ctype<wchar_t>* unicode = UnicodeCase();
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii || !unicode || !IsValidUtf8(text)) {
        for (const char c : text)
            lower += AsciiLower(c);
        return lower;
    }
    for (const char32_t code : CodePoints(text))
        AppendUtf8(lower, static_cast<char32_t>(unicode->tolower(static_cast<wchar_t>(code))));
    return lower;
}

std::u32string CodePoints(std::string_view text)
{
    std::u32string codes;
    codes.reserve(text.size());
    if (!IsValidUtf8(text)) {
        for (const char c : text)
            codes += static_cast<unsigned char>(c);
        return codes;
    }
    for (std::size_t position = 0; position < text.size();) {
        const auto lead = static_cast<unsigned char>(text[position++]);
        const int trailing = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // The mask keeps the lead byte's payload bits: "Ä" is C3 84, so C3 & 1F gives 3, and (3 <<
        // 6) | 04 gives C4. The loop reads trailing bytes without a bounds check because the
        // validity test above vouches for them.
        char32_t code = trailing == 0 ? lead : lead & (0x3F >> trailing);
        for (int i = 0; i < trailing; ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[position++]) & 0x3F);
        codes += code;
    }
    return codes;
}

} // namespace qvn
