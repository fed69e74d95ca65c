#pragma once

#include "platform/file_ops.h"
#include "scan/crc32.h"

#include <string>

namespace qvn::test {

// The CRC-32 of a whole file, read as Update reads it; -1 when it cannot be opened.
inline std::int32_t CrcOfFile(const std::string& path, Screen* screen = nullptr)
{
    const OwnedFile file(FileOpen(path, FileAccess::Read, FileDisposition::OpenExisting));
    return file ? FileCrcOfHandle(file.get(), screen) : -1;
}

} // namespace qvn::test
