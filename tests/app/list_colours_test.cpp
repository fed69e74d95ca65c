// The file list shows each status in its own colour and a file's size and date on hover, while its
// lines stay as they are.
#include "app/project_list_model.h"

#include <QBrush>
#include <QSet>
#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(ListColours, EveryStatusHasItsColourAndTheLineKeepsItsLetter)
{
    FileTable table;
    const FileStatus statuses[] = {FileStatus::Ignore, FileStatus::Unchanged, FileStatus::Modified,
                                   FileStatus::Remove, FileStatus::Removed};
    for (const FileStatus status : statuses) {
        FileEntry entry;
        entry.status = status;
        entry.size = 1536;
        entry.writeTime = 133500000000000000; // 2024-01-18
        entry.fileName = "page.html";
        AddEntry(table, entry);
    }
    // The folder is added last, so it sits in row 5 and the loop over rows 0 to 4 meets the five
    // files alone.
    FileEntry folder;
    folder.folder = true;
    folder.size = -1;
    folder.fileName = "img";
    AddEntry(table, folder);

    ProjectListModel model;
    model.showTable(table);
    QSet<QString> colours;
    for (int row = 0; row < 5; ++row) {
        const QModelIndex index = model.index(row);
        const QVariant colour = model.data(index, Qt::ForegroundRole);
        // A row without a brush goes into the set as "default". One status may therefore keep the
        // plain colour, but two that share a colour, or both lack one, leave fewer than 5 members.
        colours.insert(colour.isValid() ? colour.value<QBrush>().color().name() : "default");
        EXPECT_EQ(model.data(index, Qt::DisplayRole).toString().toStdString(),
                  ListLine(table.entries[static_cast<std::size_t>(row)]));
        // 1536 bytes are 1.5 times 1024, hence "1.5 KB". The prefix stops after the first digit of
        // the day, so it fits the 10th to the 19th and does not pin the exact day.
        EXPECT_TRUE(model.data(index, Qt::ToolTipRole).toString().startsWith("1.5 KB, 2024-01-1"));
    }
    EXPECT_EQ(colours.size(), 5) << "five statuses, five colours";
    EXPECT_TRUE(model.data(model.index(5), Qt::ToolTipRole).toString().isEmpty()) << "a folder has no size";

    model.showLogLines({"ERROR: x [wininet 12002]"});
    EXPECT_FALSE(model.data(model.index(0), Qt::ForegroundRole).isValid())
        << "log lines keep the plain colour";
}

} // namespace
} // namespace qvn
