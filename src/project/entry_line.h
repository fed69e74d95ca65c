#pragma once

#include "project/file_table.h"

#include <cstdint>
#include <string>
#include <string_view>

// The value of one line under [files] of the project file: the text after "nr=".
namespace qvn {

// "1;0;1234;29575713;-1295849344;1A2B3C4D;images\logo.gif": the high halves first, the CRC-32
// in upper-case hexadecimal as its 32-bit pattern, the name last.
std::string FormatEntryLine(const FileEntry& entry);
// The same without the name, appended to line: everything up to the last ";".
void AppendEntryFields(std::string& line, const FileEntry& entry);

// The current layout. False for a line that fails its layout, holds a number that does not fit
// 32 bits or names a file that is not safely inside the local folder; the entry is then untouched.
bool ParseEntryLine(std::string_view text, FileEntry& entry);
// The older layout: status;size;yyyy-mm-dd hh:nn:ss;crc32;name.
bool ParseOlderEntryLine(std::string_view text, FileEntry& entry);

// Beside the entry line of number nr, only where the stamp is known: the key "<nr>.server" with
// "<size>;<modified>" (decimal, -1 for what the listing did not give).
std::string ServerStampKey(std::int32_t lineNumber);
std::string FormatServerStamp(const ServerStamp& stamp);
// False for a value that is not two such numbers; the stamp is then untouched.
bool ParseServerStamp(std::string_view text, ServerStamp& stamp);
// Beside the entry line of number nr, only for an entry never uploaded: the key "<nr>.new" with "1".
std::string NewEntryKey(std::int32_t lineNumber);

} // namespace qvn
