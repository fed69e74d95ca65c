/*
 * Checks what reaches standard output and standard error when a console screen gets log lines,
 * messages, questions, status texts and project events. The fixture lends it two temporary files
 * as streams and a clock that moves by hand, so the progress line can be compared byte for byte. A
 * width of 0 columns stands for no terminal and keeps status texts silent. The last two tests end
 * the process and therefore run as death tests.
 */
#include "cli/console_screen.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace qvn {
namespace {

// A stream that a test can read back.
class CapturedStream {
  public:
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* file() const { return file_; }
    std::string text() const
    {
        // Flushing and rewinding allow the switch from writing to reading. Reading to the end
        // leaves the position there, so later output is appended and the next call returns the
        // whole text again.
        std::fflush(file_);
        std::rewind(file_);
        std::string content;
        // The character stays an int until it has been compared with EOF; narrowed earlier, a 0xFF
        // byte could pass for the end.
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
            content += static_cast<char>(c);
        return content;
    }

  private:
    std::FILE* file_;
};

class ConsoleScreenTest : public testing::Test {
  protected:
    ConsoleScreen screenWithProgress(int columns)
    {
        // The clock captures the fixture and reads its current time at each call, so advance()
        // also affects a screen that already exists.
        return ConsoleScreen(out.file(), err.file(), columns, [this] { return now; });
    }
    void advance(int milliseconds) { now += std::chrono::milliseconds(milliseconds); }

    CapturedStream out;
    CapturedStream err;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
};

TEST_F(ConsoleScreenTest, LogLinesGoToStandardOutputAndMessagesToStandardError)
{
    ConsoleScreen screen(out.file(), err.file(), 0);
    screen.logLineWritten("upload start 2024-05-01 10:00:00");
    screen.logLineWritten("put   index.html (1.5 KB)");
    // The carriage return inside the message comes out as a line break, while the title stands
    // only before the first line.
    screen.showMessage("Quorvane", "first line\rsecond line", MessageIcon::Stop);
    screen.setStatusText("fertig");
    screen.finish();

    EXPECT_EQ(out.text(), "upload start 2024-05-01 10:00:00\nput   index.html (1.5 KB)\n");
    EXPECT_EQ(err.text(), "Quorvane: first line\nsecond line\n");
}

TEST_F(ConsoleScreenTest, QuestionsAreShownAndAnsweredNo)
{
    ConsoleScreen screen(out.file(), err.file(), 0);
    // Nobody can answer here, so the question returns false at once and the assumed answer is
    // written behind it.
    EXPECT_FALSE(screen.askYesNo("Quorvane", "Save the changes?"));
    EXPECT_EQ(err.text(), "Quorvane: Save the changes? - No\n");
    EXPECT_EQ(out.text(), "");
}

TEST_F(ConsoleScreenTest, ProgressLineOverwritesItselfAndMakesWayForOtherOutput)
{
    ConsoleScreen screen = screenWithProgress(80);
    screen.setStatusText("Upload 10%");
    advance(150);
    screen.setStatusText("Upload 9"); // shorter: blanks cover the rest of the old text
    screen.setStatusText("Upload 8"); // too soon to draw, but drawn again after the log line
    screen.logLineWritten("put   a.htm (1.0 KB)");
    screen.showMessage("Quorvane", "Stop", MessageIcon::Stop);
    advance(150);
    screen.setStatusText("fertig");
    screen.finish();
    screen.logLineWritten("disconnect");

    // Trace: "Upload 9" has 8 characters and gets 2 blanks to cover the 10 of "Upload 10%".
    // "Upload 8" comes without any time passing and is held back until the log line forces a
    // redraw. "fertig" gets 2 blanks, and finish() wipes its 6 columns.
    EXPECT_EQ(err.text(), "\rUpload 10%"
                          "\rUpload 9  "
                          "\r        \r" // cleared for the log line
                          "\rUpload 8"
                          "\r        \r" // cleared for the message
                          "Quorvane: Stop\n"
                          "\rUpload 8"
                          "\rfertig  "
                          "\r      \r"); // nothing after the end
    EXPECT_EQ(out.text(), "put   a.htm (1.0 KB)\ndisconnect\n");
}

TEST_F(ConsoleScreenTest, ProgressLineFitsTheTerminalAndKeepsCharactersWhole)
{
    ConsoleScreen screen = screenWithProgress(6);
    // The literal is split because a hex escape takes every hex digit that follows, so the f's
    // would become part of it.
    screen.setStatusText("\xC3\x96"
                         "ffne...\tx"); // "Öffne...", five columns fit
    EXPECT_EQ(err.text(), "\r\xC3\x96"
                          "ffne");
    advance(150);
    screen.setStatusText("a\tb\nc");
    // The tab and the line break became blanks. No blank follows the text: "Öffne" has 6 bytes but
    // 5 columns, as many as "a b c", so the width is counted in columns.
    EXPECT_EQ(err.text(), "\r\xC3\x96"
                          "ffne"
                          "\ra b c");
}

TEST_F(ConsoleScreenTest, ProgressLineIsRedrawnAtMostTenTimesASecond)
{
    ConsoleScreen screen = screenWithProgress(80);
    // One text per millisecond: the draws fall on entries 0, 100, 200 and so on up to 900, which
    // makes 10 carriage returns. The stream is read without finish(), whose wiping would add more.
    for (int i = 0; i < 1000; ++i) {
        screen.setStatusText("entry " + std::to_string(i));
        advance(1);
    }
    const std::string shown = err.text();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\r'), 10);
    EXPECT_NE(shown.find("\rentry 900"), std::string::npos);
}

TEST_F(ConsoleScreenTest, WithoutATerminalTheStatusLineWritesNothing)
{
    ConsoleScreen screen(out.file(), err.file(), 0);
    screen.setStatusText("Upload 50%");
    screen.finish();
    EXPECT_EQ(err.text(), "");
}

TEST_F(ConsoleScreenTest, OfTheProjectsEventsOnlyLogLinesReachTheStreams)
{
    ConsoleScreen screen(out.file(), err.file(), 0);
    FileTable table;
    ClearTable(table);
    AddEntry(table, FileEntry{FileStatus::Modified, false, false, 1, 0, 0, "a.htm"});
    screen.viewWanted(ProjectView::Log);
    screen.tableReplaced(table);
    screen.entryChanged(0, table.entries[0]);
    // The index 7 lies beyond the one-entry table and must be harmless too.
    screen.entryChanged(7, table.entries[0]);
    screen.entryInProgress(0, 1);
    screen.transferProgress(512, 1024);
    screen.logLineWritten("put   a.htm (1.0 KB)");
    screen.logDeleted();
    screen.finish();
    EXPECT_EQ(out.text(), "put   a.htm (1.0 KB)\n");
    EXPECT_EQ(err.text(), "");
}

TEST(ConsoleScreenQuitTest, EndsTheProcessWithTheStatus)
{
    // The statement runs in a child process, so the test program survives the exit. The empty
    // pattern accepts any error output.
    EXPECT_EXIT(
        {
            ConsoleScreen screen(stdout, stderr, 0);
            screen.quitProgram(3);
        },
        testing::ExitedWithCode(3), "");
}

// A global, because std::atexit takes a plain function pointer and the lambda given to it can
// therefore capture nothing.
ConsoleScreen* screenEndingTwice = nullptr;

TEST(ConsoleScreenQuitTest, EnteredAgainWhileEndingItEndsAtOnce)
{
    EXPECT_EXIT(
        {
            static ConsoleScreen screen(stdout, stderr, 0);
            screenEndingTwice = &screen;
            std::atexit([] { screenEndingTwice->quitProgram(4); });
            screen.quitProgram(2);
        },
        testing::ExitedWithCode(4), "");
}

} // namespace
} // namespace qvn
