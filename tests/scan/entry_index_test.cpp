#include "scan/entry_index.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(EntryIndex, FindsTheFirstAcceptedEntryAsALinearSearchWould)
{
    FileTable table;
    ClearTable(table);
    EntryIndex index(table);
    EXPECT_EQ(index.find("anything"), -1);
    // Few names and few sizes, so each name comes with equal and with other sizes, and the index
    // grows many times while it holds them.
    for (std::int32_t i = 0; i < 5000; ++i) {
        FileEntry entry;
        entry.fileName = "dir\\f" + std::to_string(i * 7 % 311);
        entry.size = i % 5;
        AddEntry(table, entry);
        index.add(table.lastIndex);
    }
    for (int n = 0; n < 330; ++n) {
        const std::string name = "dir\\f" + std::to_string(n);
        for (std::int32_t size = 0; size < 6; ++size) {
            const auto sameSize = [&](std::int32_t i) {
                return table.entries[static_cast<std::size_t>(i)].size == size;
            };
            std::int32_t linear = -1;
            for (std::int32_t i = 0; i <= table.lastIndex && linear < 0; ++i) {
                if (table.entries[static_cast<std::size_t>(i)].fileName == name && sameSize(i))
                    linear = i;
            }
            EXPECT_EQ(index.find(name, sameSize), linear) << name << " size " << size;
        }
    }
}

} // namespace
} // namespace qvn
