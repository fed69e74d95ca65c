#include "scan/entry_index.h"

namespace qvn {

namespace {

constexpr std::size_t kFirstSize = 64;

} // namespace

std::uint32_t EntryIndex::HashOf(std::string_view name)
{
    const std::uint64_t hash = std::hash<std::string_view>{}(name);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

void EntryIndex::grow()
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? kFirstSize : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    // Old slots in probe order, so equal names keep their order along the new runs.
    const std::size_t oldMask = old.size() - 1;
    std::size_t start = 0;
    while (start < old.size() && old[start].index >= 0)
        ++start; // begin after an empty slot: no run wraps around into it
    for (std::size_t step = 0; step < old.size(); ++step) {
        const Slot& slot = old[(start + step) & oldMask];
        if (slot.index < 0)
            continue;
        std::size_t position = slot.hash & mask;
        while (slots_[position].index >= 0)
            position = (position + 1) & mask;
        slots_[position] = slot;
    }
}

void EntryIndex::add(std::int32_t index)
{
    // At most three quarters full, so probe runs stay short.
    if ((used_ + 1) * 4 > slots_.size() * 3)
        grow();
    const std::uint32_t hash = HashOf(nameAt(index));
    const std::size_t mask = slots_.size() - 1;
    std::size_t position = hash & mask;
    while (slots_[position].index >= 0)
        position = (position + 1) & mask;
    slots_[position] = {hash, index};
    ++used_;
}

} // namespace qvn
