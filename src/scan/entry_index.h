#pragma once

#include "project/file_table.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qvn {

// A hash index over chosen entries of a table, by stored name or by name and size, as Update's
// lookups need them. It holds table indexes only, so the table may grow while it is in use; the
// names and sizes of entries already added must not change, nor may the table be sorted.
class EntryIndex {
  public:
    enum class Key { Name, NameAndSize };

    EntryIndex(const FileTable& table, Key key) : table_(table), key_(key) {}

    // Adds the entry at index; an entry with an equal key that was added earlier stays the one found.
    void add(std::int32_t index);
    // The first added entry with this key, or -1. Sizes count only for Key::NameAndSize.
    std::int32_t find(std::string_view name, std::int32_t sizeL = 0, std::int32_t sizeH = 0) const;

  private:
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t index = -1; // -1: empty
    };

    std::uint32_t hashOf(std::string_view name, std::int32_t sizeL, std::int32_t sizeH) const;
    bool matches(const Slot& slot, std::uint32_t hash, std::string_view name, std::int32_t sizeL,
                 std::int32_t sizeH) const;
    void grow();

    const FileTable& table_;
    Key key_;
    std::vector<Slot> slots_; // open addressing, linear probing; the size is a power of two
    std::size_t used_ = 0;
};

} // namespace qvn
