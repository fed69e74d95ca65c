#pragma once

#include "platform/file_ops.h"
#include "platform/screen.h"

#include <cstdint>
#include <span>
#include <string>

// The standard CRC-32 (reflected polynomial EDB88320, as Ethernet, zlib and PNG use it). Values
// travel as signed 32-bit numbers: CBF43926 is -873187034, and -1 doubles as "no checksum".
namespace qvn {

// The running value before any byte: -1 (FFFFFFFF).
std::int32_t Crc32Start();
// Folds the first count bytes of bytes (at most all of them) into the running value.
std::int32_t Crc32Update(std::span<const std::uint8_t> bytes, std::int32_t count, std::int32_t running);
// The checksum of a running value: its complement.
std::int32_t Crc32Finish(std::int32_t running);

// The checksum of a file open for reading, from its current position on, read in 1 MiB chunks.
// When a screen is given, window messages get through on the first chunk and then at most every
// ten seconds.
std::int32_t FileCrcOfHandle(FileHandle file, Screen* screen = nullptr);

// The last-write time of a file or folder as a FILETIME; left as it was when the query fails.
void FileLastWriteTime(const std::string& path, std::int64_t& writeTime);

} // namespace qvn
