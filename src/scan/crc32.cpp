/*
 * Computes CRC-32 checksums chunk by chunk with libdeflate and reads last-write times. Between
 * chunks the running value is the complement of the checksum so far, so it means nothing as a
 * checksum until Crc32Finish has turned it over.
 */
#include "scan/crc32.h"

#include <algorithm>
#include <chrono>
#include <libdeflate.h>
#include <memory>

namespace qvn {

namespace {

constexpr std::size_t kChunkSize = 1048576;
constexpr auto kMessageInterval = std::chrono::seconds(10);

std::uint32_t Bits(std::int32_t value)
{
    return static_cast<std::uint32_t>(value);
}
std::int32_t Signed(std::uint32_t value)
{
    return static_cast<std::int32_t>(value);
}

} // namespace

std::int32_t Crc32Start()
{
    return -1;
}

std::int32_t Crc32Update(std::span<const std::uint8_t> bytes, std::int32_t count, std::int32_t running)
{
    // A negative count becomes 0 before the cast, which would otherwise make it a huge size.
    const std::size_t used = std::min(bytes.size(), static_cast<std::size_t>(std::max(count, 0)));
    if (used == 0)
        return running;
    // libdeflate works on finished checksums: it complements on the way in and on the way out.
    return Signed(~libdeflate_crc32(~Bits(running), bytes.data(), used));
}

std::int32_t Crc32Finish(std::int32_t running)
{
    return Signed(~Bits(running));
}

// Calls share one static buffer, so two must not overlap; the pool's threads read into their own.
std::int32_t FileCrcOfHandle(FileHandle file, Screen* screen, std::int64_t size)
{
    // One buffer for the whole run: Update checksums every file it checks.
    static const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kChunkSize]);
    const std::span<const std::uint8_t> chunk(buffer.get(), kChunkSize);

    std::int32_t running = Crc32Start();
    bool firstChunk = true;
    std::chrono::steady_clock::time_point lastMessages;
    std::int64_t got;
    std::int64_t total = 0;
    while ((got = FileRead(file, buffer.get(), kChunkSize)) > 0) {
        if (screen) {
            const auto now = std::chrono::steady_clock::now();
            // lastMessages holds no real time until the first chunk sets it.
            if (firstChunk || now - lastMessages > kMessageInterval) {
                screen->processMessages();
                lastMessages = now;
            }
        }
        firstChunk = false;
        running = Crc32Update(chunk, static_cast<std::int32_t>(got), running);
        total += got;
        // A 300000-byte file of known size ends after one read; one of exactly 1048576 bytes needs
        // a second, which delivers nothing.
        if (IsReadToKnownEnd(got, kChunkSize, total, size))
            break;
    }
    // With no bytes read, running is still -1 and the result is 0.
    return Crc32Finish(running);
}

void FileLastWriteTime(const std::string& path, std::int64_t& writeTime)
{
    FileTimes times;
    if (FileTimesGet(path, times))
        writeTime = times.write;
}

} // namespace qvn
