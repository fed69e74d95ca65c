// Project > Recent projects: the projects opened last, newest first, kept for the user; one that is
// gone leaves the list with a word when chosen.
#include "platform/recent_projects.h"
#include "window_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace qvn::test {
namespace {

class RecentProjectsTest : public WindowTest {
  protected:
    // The menu as the user opens it.
    std::vector<QAction*> recentItems()
    {
        // Emitting the signal by hand runs what the window does just before the menu opens, so the
        // actions read below reflect the stored list at that moment. Call this again after each
        // change to the list instead of reusing an earlier vector.
        emit window->projectMenu->aboutToShow();
        std::vector<QAction*> items;
        for (QAction* item : window->recentMenu->actions())
            items.push_back(item);
        return items;
    }
};

TEST_F(RecentProjectsTest, AnOpenedProjectComesFirstAndOneChosenOpens)
{
    const std::string first = writeProject({Entry("a.htm")}, "first.qvn");
    const std::string second = writeProject({Entry("b.htm"), Entry("c.htm")}, "second.qvn");
    start({StartupRequest::Kind::Open, first});
    // Stored directly, without the window being told, so the menu can only learn of it by reading
    // the list again when it opens. The project just opened by start is already stored, and this
    // one goes in front of it.
    ASSERT_TRUE(WriteRecentProjects(WithRecentProject(ReadRecentProjects(), second)));

    std::vector<QAction*> items = recentItems();
    ASSERT_EQ(items.size(), 2u);
    // The ampersand makes the digit the item's shortcut key. The text carries only the file name,
    // so the tooltip has to give the full path.
    EXPECT_EQ(items[0]->text(), "&1 second.qvn");
    EXPECT_EQ(items[0]->toolTip().toStdString(), second);
    EXPECT_EQ(items[1]->text(), "&2 first.qvn");
    EXPECT_TRUE(window->recentMenu->menuAction()->isEnabled());

    items[1]->trigger(); // the open one again: nothing unsaved, nothing asked
    // Choosing the first project put it in front, so the second has moved to index 1 and the next
    // trigger opens that one.
    items = recentItems();
    items[1]->trigger();
    EXPECT_EQ(window->workspace().settings.projectPath, second);
    EXPECT_EQ(window->listCount(), 2);
    // Reopening moves a project to the front without adding it a second time.
    EXPECT_EQ(ReadRecentProjects(), (std::vector<std::string>{second, first}));
}

TEST_F(RecentProjectsTest, AProjectThatIsGoneIsTakenOffTheListWithAWord)
{
    const std::string kept = writeProject({Entry("a.htm")}, "kept.qvn");
    // Only the path is made and no file is written there, which is what makes this project a
    // missing one.
    const std::string gone = dir.file("gone.qvn");
    ASSERT_TRUE(WriteRecentProjects({gone, kept}));
    start();
    answers->then<QMessageBox>([&](QMessageBox& box) {
        EXPECT_EQ(box.text().toStdString(),
                  "The project " + gone + " is no longer there; it has been taken off the list.");
        box.button(QMessageBox::Ok)->click();
    });
    recentItems()[0]->trigger();
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(ReadRecentProjects(), (std::vector<std::string>{kept}));
    EXPECT_TRUE(window->workspace().settings.projectPath.empty()) << "nothing opened";

    ASSERT_TRUE(WriteRecentProjects({}));
    recentItems();
    EXPECT_FALSE(window->recentMenu->menuAction()->isEnabled()) << "an empty list is no menu";
}

} // namespace
} // namespace qvn::test
