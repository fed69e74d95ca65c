/*
 * Yields file looks in list order, either made on the spot or collected from a pool. With a pool,
 * look() tops up requests through askAhead() and then takes a result only when item i heads
 * asked_. That queue mirrors the requests still outstanding, so the two have to advance together.
 */
#include "scan/ordered_looks.h"

#include "scan/crc32.h"

#include <utility>

namespace qvn {

OrderedLooks::OrderedLooks(Workspace& ws, const SiteBoundary& boundary, int threads, std::size_t count,
                           Chosen chosen, std::function<bool()> sideWork)
    : ws_(ws), looker_(boundary), count_(count), chosen_(std::move(chosen)),
      sideWork_(std::move(sideWork)), waiting_{[this] { ws_.screen.processMessages(); }, sideWork_,
                                               [this](const std::string& path) { return lookHere(path); }}
{
    if (threads > 1)
        pool_.emplace(threads, boundary);
}

std::optional<FileLook> OrderedLooks::look(std::size_t i)
{
    if (!pool_) {
        if (!chosen_(i, path_))
            return std::nullopt;
        return lookHere(path_);
    }
    // Topped up in batches, so the threads are woken once for many files.
    ChecksumPool& pool = *pool_;
    if (pool.outstanding() <= pool.window() / 2)
        askAhead(pool);
    // An item that isn't at the front was not chosen. Passing over a chosen one would leave it in
    // front, and no later item would get its look.
    if (asked_.empty() || asked_.front() != i)
        return std::nullopt;
    asked_.pop_front();
    return pool.take(waiting_);
}

void OrderedLooks::askAhead(ChecksumPool& pool)
{
    // nextDecided_ only moves forward, so a chosen_ that counts as it decides counts an item once.
    for (; nextDecided_ < count_ && pool.outstanding() < pool.window(); ++nextDecided_) {
        if (chosen_(nextDecided_, path_)) {
            pool.ask(path_);
            asked_.push_back(nextDecided_);
        }
    }
    pool.start();
}

FileLook OrderedLooks::lookHere(const std::string& path)
{
    return LookAtFile(path, looker_, [this](FileHandle file, std::int64_t size) {
        return FileCrcOfHandle(file, &ws_.screen, size);
    });
}

} // namespace qvn
