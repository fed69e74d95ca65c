#pragma once

#include "project/file_table.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qvn {

// A hash index of chosen table entries by their stored names, as Update's lookups need it. It
// holds table indexes only, so the table may grow while it is in use; the names of entries
// already added must not change, nor may the table be sorted.
class EntryIndex {
  public:
    explicit EntryIndex(const FileTable& table) : table_(table) {}

    void add(std::int32_t index);

    // The first added entry with this name for which accept (given the table index) holds; -1
    // when there is none.
    template <typename Accept> std::int32_t find(std::string_view name, Accept accept) const
    {
        if (slots_.empty())
            return -1;
        const std::uint32_t hash = HashOf(name);
        const std::size_t mask = slots_.size() - 1;
        // Entries of equal names lie along one probe run in the order they were added.
        for (std::size_t position = hash & mask; slots_[position].index >= 0;
             position = (position + 1) & mask) {
            const Slot& slot = slots_[position];
            if (slot.hash == hash && nameAt(slot.index) == name && accept(slot.index))
                return slot.index;
        }
        return -1;
    }
    std::int32_t find(std::string_view name) const
    {
        return find(name, [](std::int32_t) { return true; });
    }

  private:
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t index = -1; // -1: empty
    };

    static std::uint32_t HashOf(std::string_view name);
    const std::string& nameAt(std::int32_t index) const
    {
        return table_.entries[static_cast<std::size_t>(index)].fileName;
    }
    void grow();

    const FileTable& table_;
    std::vector<Slot> slots_; // open addressing, linear probing; the size is a power of two
    std::size_t used_ = 0;
};

} // namespace qvn
