#include "scan/entry_index.h"

#include <functional>

namespace qvn {

namespace {

constexpr std::size_t kFirstSize = 64;

} // namespace

std::uint32_t EntryIndex::hashOf(std::string_view name, std::int32_t sizeL, std::int32_t sizeH) const
{
    std::uint64_t hash = std::hash<std::string_view>{}(name);
    if (key_ == Key::NameAndSize) {
        const std::uint64_t size = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(sizeH)) << 32) |
                                   static_cast<std::uint32_t>(sizeL);
        hash ^= (size + 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

bool EntryIndex::matches(const Slot& slot, std::uint32_t hash, std::string_view name, std::int32_t sizeL,
                         std::int32_t sizeH) const
{
    if (slot.hash != hash)
        return false;
    const FileEntry& entry = table_.entries[static_cast<std::size_t>(slot.index)];
    if (key_ == Key::NameAndSize && (entry.sizeL != sizeL || entry.sizeH != sizeH))
        return false;
    return entry.fileName == name;
}

void EntryIndex::grow()
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? kFirstSize : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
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
    // At most half full, so probe runs stay short.
    if ((used_ + 1) * 2 > slots_.size())
        grow();
    const FileEntry& entry = table_.entries[static_cast<std::size_t>(index)];
    const std::uint32_t hash = hashOf(entry.fileName, entry.sizeL, entry.sizeH);
    const std::size_t mask = slots_.size() - 1;
    std::size_t position = hash & mask;
    for (; slots_[position].index >= 0; position = (position + 1) & mask) {
        if (matches(slots_[position], hash, entry.fileName, entry.sizeL, entry.sizeH))
            return;
    }
    slots_[position] = {hash, index};
    ++used_;
}

std::int32_t EntryIndex::find(std::string_view name, std::int32_t sizeL, std::int32_t sizeH) const
{
    if (slots_.empty())
        return -1;
    const std::uint32_t hash = hashOf(name, sizeL, sizeH);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t position = hash & mask; slots_[position].index >= 0; position = (position + 1) & mask) {
        if (matches(slots_[position], hash, name, sizeL, sizeH))
            return slots_[position].index;
    }
    return -1;
}

} // namespace qvn
