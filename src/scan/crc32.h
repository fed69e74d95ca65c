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
// ten seconds. size is what the open handle reported, when known (see IsReadToKnownEnd).
std::int32_t FileCrcOfHandle(FileHandle file, Screen* screen = nullptr, std::int64_t size = -1);

// Whether a read of a chunk that delivered got bytes, making total in all, has reached the end of
// a file whose open handle reported size (-1: not known). A short read that brings in exactly
// that size leaves nothing for one more read to deliver: most files fit in one chunk, and the read
// that would only say so is spared.
inline bool IsReadToKnownEnd(std::int64_t got, std::size_t chunk, std::int64_t total, std::int64_t size)
{
    return size >= 0 && total == size && got < static_cast<std::int64_t>(chunk);
}

// The last-write time of a file or folder as a FILETIME; left as it was when the query fails.
void FileLastWriteTime(const std::string& path, std::int64_t& writeTime);

} // namespace qvn
