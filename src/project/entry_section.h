#pragma once

#include "project/workspace.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The [files] section of the project file, read without the general profile reader: a million
// entry lines are too many to hold as keys and values before they become entries.
namespace qvn {

// Where the first [files] section lies in the file's decoded text: its head's line, its lines, and
// the next section's head or the text's end. All three are the text's size when it has none.
struct EntrySection {
    std::size_t head = 0;
    std::size_t lines = 0;
    std::size_t end = 0;
};
EntrySection FindEntrySection(std::string_view text);

// What the section's lines are read as, as the whole file tells.
struct EntryLineKinds {
    bool olderLayout = false;
    bool stamps = false;   // lines of the entries' server stamps are looked for
    bool newMarks = false; // lines that mark entries never uploaded are looked for
};

// The entries of the section's lines into the table, as the profile reader would give them when
// asked for each number in turn: lines under a plain decimal number ("7", never "07" or "+7") no
// higher than highest, in the numbers' order, the first line of a number winning, each with the
// first of its stamp and mark lines. Lines that fail their layout (the current one or the older
// one) are skipped, and so is a stamp that cannot be read.
void ReadEntryLines(Workspace& ws, std::string_view lines, std::int32_t highest, EntryLineKinds kinds,
                    const std::string& progressPrefix);

} // namespace qvn
