#include "scan/checksum_pool.h"

#include "scan/crc32.h"

#include <algorithm>
#include <chrono>
#include <latch>
#include <memory>
#include <unistd.h>

namespace qvn {

namespace {

// A buffer per thread: a quarter of the one-thread read size keeps the pool's memory near that of
// one thread, and the checksum does not depend on how the file is cut.
constexpr std::size_t kChunkSize = 262144;
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
constexpr auto kPollInterval = std::chrono::microseconds(200);

} // namespace

FileLook LookAtFile(const std::string& path, SiteFileLooker& looker,
                    const std::function<std::int32_t(FileHandle, std::int64_t size)>& checksum)
{
    FileLook look;
    const OwnedFile file = looker.look(path, look);
    if (look.hasFacts)
        look.crc = checksum(file.get(), look.facts.size);
    return look;
}

int ChecksumPool::DefaultThreads()
{
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostThreads);
}

ChecksumPool::ChecksumPool(int threads, const SiteBoundary& boundary)
    : slots_(static_cast<std::size_t>(std::clamp(threads, 1, kMostThreads) * kFilesAheadPerThread)),
      boundary_(boundary)
{
    const int count = std::clamp(threads, 1, kMostThreads);
    // Once the pool stands, every thread has its table of open files: none can be caught with the
    // process's table in hand.
    std::latch tablesMade(count);
    for (int i = 0; i < count; ++i)
        threads_.emplace_back([this, &tablesMade] {
            TakeOwnTableOfOpenFiles();
            tablesMade.count_down();
            work();
        });
    tablesMade.wait();
}

ChecksumPool::~ChecksumPool()
{
    stop_ = true;
    asked_.fetch_add(1); // wakes the threads that wait for work
    asked_.notify_all();
    // The jthreads join here.
}

void ChecksumPool::ask(const std::string& path)
{
    Slot& slot = slots_[(asked_.load() + published_) % slots_.size()];
    slot.path.assign(path);
    slot.done.store(false, std::memory_order_relaxed);
    ++published_;
}

void ChecksumPool::start()
{
    if (published_ == 0)
        return;
    asked_.fetch_add(published_, std::memory_order_release);
    published_ = 0;
    asked_.notify_all();
}

FileLook ChecksumPool::take(const WhileWaiting& waiting)
{
    Slot& slot = slots_[taken_ % slots_.size()];
    auto lastMessages = std::chrono::steady_clock::now();
    // A small file is there within microseconds: yield a while before sleeping in between looks.
    std::uint64_t number = 0;
    for (int spins = 0; !slot.done.load(std::memory_order_acquire); ++spins) {
        if (waiting.sideWork && waiting.sideWork()) {
            spins = 0;
        } else if (waiting.lookHere && claim(number)) {
            Slot& claimed = slots_[number % slots_.size()];
            claimed.look = waiting.lookHere(claimed.path);
            claimed.done.store(true, std::memory_order_release);
            spins = 0;
        } else if (spins < 200) {
            std::this_thread::yield();
            continue;
        } else {
            std::this_thread::sleep_for(kPollInterval);
        }
        if (const auto now = std::chrono::steady_clock::now(); now - lastMessages >= kWaitSlice) {
            waiting.messages();
            lastMessages = now;
        }
    }
    ++taken_;
    return std::move(slot.look);
}

bool ChecksumPool::claim(std::uint64_t& number)
{
    number = claimed_.load();
    while (number < asked_.load(std::memory_order_acquire)) {
        if (claimed_.compare_exchange_weak(number, number + 1))
            return true;
    }
    return false;
}

void ChecksumPool::TakeOwnTableOfOpenFiles()
{
    // Each thread opens and closes a file every few microseconds; in the process's one table of
    // open files they would queue on its lock. A table of its own spares that. It starts with the
    // standard streams only: a copy of the others (the project's lock, its log) would live until
    // the kernel tears the thread down, after the join, and keep the lock held for that moment.
    // Without it (a kernel before 5.9) the threads still work, only slower. ThreadSanitizer knows
    // one table per process and would take the same number in two tables for a race.
#if !defined(__SANITIZE_THREAD__)
    ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_UNSHARE);
#endif
}

void ChecksumPool::work()
{
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kChunkSize]);
    SiteFileLooker looker(boundary_);
    while (!stop_) {
        const std::uint64_t asked = asked_.load(std::memory_order_acquire);
        std::uint64_t number;
        if (!claim(number)) {
            asked_.wait(asked);
            continue;
        }
        Slot& slot = slots_[number % slots_.size()];
        slot.look = LookAtFile(slot.path, looker, [&](FileHandle file, std::int64_t size) {
            std::int32_t running = Crc32Start();
            std::int64_t got;
            std::int64_t total = 0;
            while (!stop_.load(std::memory_order_relaxed) &&
                   (got = FileRead(file, buffer.get(), kChunkSize)) > 0) {
                running = Crc32Update({buffer.get(), kChunkSize}, static_cast<std::int32_t>(got), running);
                total += got;
                if (IsReadToKnownEnd(got, kChunkSize, total, size))
                    break;
            }
            return Crc32Finish(running);
        });
        slot.done.store(true, std::memory_order_release);
    }
}

} // namespace qvn
