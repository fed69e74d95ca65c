#pragma once

#include <string>
#include <string_view>

// Blanks, letters and control characters by their ASCII meaning alone, whatever the locale says;
// bytes from 80 hexadecimal up are left as they are.
namespace qvn {

// The text without the given blanks at either end.
std::string_view TrimBlanks(std::string_view text, std::string_view blanks = " ");

char AsciiLower(char c);
std::string AsciiLower(std::string_view text);

// A byte below 20 hexadecimal or 7F: one could end or add a line or a command.
bool HasControlCharacter(std::string_view text);

} // namespace qvn
