#include "scan/entry_index.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

// The first index a linear search would give.
std::int32_t LinearFind(const FileTable& table, EntryIndex::Key key, const std::string& name,
                        std::int32_t sizeL, std::int32_t sizeH)
{
    for (std::int32_t i = 0; i <= table.lastIndex; ++i) {
        const FileEntry& entry = table.entries[static_cast<std::size_t>(i)];
        if (entry.fileName == name &&
            (key == EntryIndex::Key::Name || (entry.sizeL == sizeL && entry.sizeH == sizeH)))
            return i;
    }
    return -1;
}

TEST(EntryIndex, FindsWhatALinearSearchFindsWhileTheTableGrows)
{
    for (const EntryIndex::Key key : {EntryIndex::Key::Name, EntryIndex::Key::NameAndSize}) {
        FileTable table;
        ClearTable(table);
        EntryIndex index(table, key);
        // Few names and few sizes, so names repeat with equal and with other sizes.
        for (std::int32_t i = 0; i < 2000; ++i) {
            FileEntry entry;
            entry.fileName = "dir\\f" + std::to_string(i * 7 % 311);
            entry.sizeL = i % 5;
            entry.sizeH = i % 3 == 0 ? 1 : 0;
            AddEntry(table, entry);
            index.add(table.lastIndex);
        }
        for (int n = 0; n < 330; ++n) {
            for (std::int32_t size = 0; size < 6; ++size) {
                const std::string name = "dir\\f" + std::to_string(n);
                EXPECT_EQ(index.find(name, size, 0), LinearFind(table, key, name, size, 0))
                    << name << " " << size;
                EXPECT_EQ(index.find(name, size, 1), LinearFind(table, key, name, size, 1))
                    << name << " " << size;
            }
        }
    }
}

TEST(EntryIndex, EmptyIndexFindsNothing)
{
    FileTable table;
    ClearTable(table);
    EXPECT_EQ(EntryIndex(table, EntryIndex::Key::Name).find("a"), -1);
}

} // namespace
} // namespace qvn
