#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text files on disk: read as UTF-8 when the bytes are valid UTF-8, else as Windows-1252.
// Written as Windows-1252 when every character fits, else as UTF-8. In memory all text is UTF-8.
namespace qvn {

bool IsValidUtf8(std::string_view bytes);
// Appends the UTF-8 bytes of one character.
void AppendUtf8(std::string& out, char32_t code);
// A leading UTF-8 byte order mark is dropped.
std::string DecodeFileText(std::string_view bytes);
// What DecodeFileText gives, without a copy, for bytes that are valid UTF-8; nothing for the others.
std::optional<std::string_view> Utf8FileText(std::string_view bytes);
// True when the text can be written as Windows-1252 and read back as the same text: every
// character has a byte there, and the bytes do not happen to form valid UTF-8 (which the reader
// would prefer). Decide line by line: whole lines joined by line ends keep the answer.
bool FitsWindows1252(std::string_view utf8);
// Encodes for the disk ("?" for a character Windows-1252 lacks). A file is written in one encoding
// throughout, so callers that write many lines decide once with FitsWindows1252 and pass that
// choice here.
std::string EncodeFileText(std::string_view utf8, bool asWindows1252);
// The same, appended to out.
void AppendFileText(std::string& out, std::string_view utf8, bool asWindows1252);

// The text as one line of a log or a terminal can show it harmlessly: control characters and
// bytes that are not UTF-8 become their hexadecimal code in angle brackets (ESC is "<1B>").
std::string ShownText(std::string_view text);

} // namespace qvn
