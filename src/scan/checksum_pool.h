#pragma once

#include "local/site_file_looker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace qvn {

// What Update's check pass learns of one stored file: the look at its path and, when it opened as
// a file, its CRC-32.
struct FileLook : SiteFileLook {
    std::int32_t crc = -1;
};

// Looks at path the way the check pass does: through looker, opened without waiting, and
// checksummed by checksum (given the open file and the size it reported) when it opened as a file.
FileLook LookAtFile(const std::string& path, SiteFileLooker& looker,
                    const std::function<std::int32_t(FileHandle, std::int64_t size)>& checksum);

// Threads that look at files ahead of a pass that takes the results one by one, in the order it
// asked for them. Reading every byte is what Update spends its time on; the disk and the cores
// can do several files at once while the pass keeps its own order. Most files are small, so the
// hand-over between the pass and the threads goes through atomics rather than locks.
class ChecksumPool {
  public:
    // As many threads as the machine has cores, at most kMostThreads.
    static int DefaultThreads();
    static constexpr int kMostThreads = 8;
    // Files asked for and not yet taken, per thread. The pass tops the window up when half of it
    // is taken, and every top-up wakes the threads: a wide window wakes them seldom. What waits in
    // it is a path and a few numbers per file, never file content.
    static constexpr int kFilesAheadPerThread = 128;

    // The files are looked at through boundary, which must outlive the pool.
    ChecksumPool(int threads, const SiteBoundary& boundary);
    // Stops the threads after the chunk each is reading; what was asked for and not taken is
    // dropped.
    ~ChecksumPool();
    ChecksumPool(const ChecksumPool&) = delete;
    ChecksumPool& operator=(const ChecksumPool&) = delete;

    // How many files may be asked for and not yet taken.
    std::size_t window() const { return slots_.size(); }
    std::size_t outstanding() const { return asked_.load() + published_ - taken_; }
    // Asks for a look at path; the threads see it at the next start(). The path is copied into
    // its slot, whose storage serves every path that slot gets: no allocation per file.
    void ask(const std::string& path);
    // Lets the threads at what was asked for since the last start.
    void start();
    // What the pass does while the look it takes is not there yet. On a busy machine the threads
    // may wait for a core while the pass has one: it looks at files itself then.
    struct WhileWaiting {
        std::function<void()> messages; // about every tenth of a second
        std::function<bool()> sideWork; // a short piece of other work; false once there is none
        std::function<FileLook(const std::string&)> lookHere; // a file no thread has begun, here
    };
    // The look at the oldest path asked for and not yet taken (there must be one).
    FileLook take(const WhileWaiting& waiting);

  private:
    static void TakeOwnTableOfOpenFiles();
    void work();
    // The next path no thread has begun, claimed for the caller; false when there is none.
    bool claim(std::uint64_t& number);

    // What one thread writes often lies on a cache line of its own, so a write by one does not
    // slow down the others' reads: a slot per line, and the counters apart.
    static constexpr std::size_t kCacheLine = 64;

    struct alignas(kCacheLine) Slot {
        std::string path;
        FileLook look;
        std::atomic<bool> done = false;
    };

    std::vector<Slot> slots_; // a ring: path n lives in slot n % size
    const SiteBoundary& boundary_;
    alignas(kCacheLine) std::uint64_t published_ = 0; // asked for, not yet let at: the pass's own count
    std::uint64_t taken_ = 0;                         // only the pass touches it
    alignas(kCacheLine) std::atomic<std::uint64_t> asked_ = 0; // let at by the threads
    std::atomic<bool> stop_ = false;
    alignas(kCacheLine) std::atomic<std::uint64_t> claimed_ = 0;
    std::vector<std::jthread> threads_; // last: they join before the rest goes
};

} // namespace qvn
