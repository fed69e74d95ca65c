#include "window_fixture.h"

#include <QInputDialog>

namespace qvn::test {
namespace {

class SearchTest : public WindowTest {
  protected:
    // Lines 3 and 7 hold "page".
    void SetUp() override
    {
        std::vector<FileEntry> entries;
        for (int i = 0; i < 9; ++i)
            entries.push_back(Entry("a" + std::to_string(i) + (i == 3 || i == 7 ? "page" : "") + ".htm"));
        start({StartupRequest::Kind::Open, writeProject(entries)});
    }

    // The next prompt gets this answer; cancelled when there is none.
    void answerPrompt(std::optional<std::string> text, const std::string& expectedDefault)
    {
        answers->then<QInputDialog>([text, expectedDefault](QInputDialog& prompt) {
            EXPECT_EQ(prompt.windowTitle(), "Quorvane");
            EXPECT_EQ(prompt.labelText(), "Text to find (case-sensitive):");
            EXPECT_EQ(prompt.textValue().toStdString(), expectedDefault);
            if (!text) {
                prompt.reject();
                return;
            }
            prompt.setTextValue(QString::fromStdString(*text));
            prompt.accept();
        });
    }
};

TEST_F(SearchTest, SearchAndSearchAgainWalkTheMatchesAndGoOnFromTheTop)
{
    // Nothing searched yet: Ctrl+G asks; a cancelled prompt leaves the search empty.
    answerPrompt(std::nullopt, "");
    press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), -1);
    answerPrompt("page", "");
    press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), 3);
    EXPECT_EQ(selectedRows(), std::vector<int>{3});

    // The current line holds the text itself, so a new search moves straight on to line 7.
    answerPrompt("page", "page");
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), 7);
    EXPECT_EQ(selectedRows(), std::vector<int>{7});

    // Past the last match the search goes on from the top, and says so.
    press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), 3);
    EXPECT_EQ(selectedRows(), std::vector<int>{3});
    EXPECT_EQ(window->statusLabel->text(), "Search went on from the top.");
    press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), 7);
    EXPECT_TRUE(answers->allAnswered());
}

TEST_F(SearchTest, ASearchStartsAtTheCurrentLineAndKeepsOtherSelectedLines)
{
    selectRows({1, 5}); // current 5 lacks the text, so the scan includes it and goes on to 7
    answerPrompt("page", "");
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), 7);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 7}));
}

TEST_F(SearchTest, CapitalsFindNothingWhichTheStatusLineSays)
{
    selectRows({2, 3});
    answerPrompt("PAGE", "");
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), 0);
    EXPECT_EQ(selectedRows(), std::vector<int>{2});
    EXPECT_EQ(window->statusLabel->text(), "\"PAGE\" was not found.");
}

TEST_F(SearchTest, SearchAgainWithoutACurrentLineDoesNothing)
{
    answerPrompt("page", "");
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(currentRow(), 3);
    // Switching views twice refills the list, which leaves no line current.
    press(Qt::Key_L, Qt::ControlModifier);
    press(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(currentRow(), -1);
    press(Qt::Key_G, Qt::ControlModifier); // a prompt here would fail as unexpected
    EXPECT_EQ(currentRow(), -1);
}

TEST_F(SearchTest, AnEmptyListAsksNothing)
{
    window->tableReplaced(FileTable{});
    press(Qt::Key_F, Qt::ControlModifier);
    press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(currentRow(), -1);
}

} // namespace
} // namespace qvn::test
