// Files > Compare with server in the window, and the offer of it before a site's first upload:
// the outcome is shown as a list first and reaches the table only on Apply.
#include "app/compare_dialog.h"
#include "app/plan_dialog.h"
#include "platform/file_ops.h"
#include "support/ftp_servers.h"
#include "window_fixture.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace qvn::test {
namespace {

// A site that is on the server already: one page edited there, one missing there, one file of the
// host's besides.
class CompareWindowTest : public WindowTest {
  protected:
    // Writes the same three pages to both sides and then makes the differences the tests look for.
    // The project is opened with an empty table, so all entries the tests see come from the
    // commands they run.
    void SetUp() override
    {
        served = dir.makeFolder("served");
        for (const char* name : {"index.htm", "docs/a.htm", "docs/b.htm"}) {
            dir.writeFile(std::string("site/") + name, std::string("<p>") + name + "</p>");
            dir.writeFile(std::string("served/") + name, std::string("<p>") + name + "</p>");
        }
        // The comparison goes by size, so the edited page must differ in length: 27 bytes here
        // against 17 for the local one. An edit of equal length would be listed as the same.
        dir.writeFile("served/docs/a.htm", "<p>edited on the server</p>");
        dir.writeFile("site/new.htm", "new");
        dir.writeFile("served/stats.txt", "42");
        server = FtpServer::StartPyftpdlib(served, login);
        // Stops here when the server did not start; the lines below use the pointer.
        ASSERT_TRUE(server);
        start({StartupRequest::Kind::Open, writeProject({})});
        // Set in the open workspace, not in the project file, so the login reaches the commands
        // without a save.
        ProjectSettings& settings = window->workspace().settings;
        settings.server = server->address();
        settings.user = login.user;
        settings.password = login.password;
        settings.remoteFolder = "";
    }

    // The folder the server hands out, read directly from the disk by the tests to see what really
    // arrived.
    std::string served;
    FtpLogin login{"qvn", RandomPassword()};
    // Declared last and so destroyed first, while the folder and the login it was started with
    // still exist.
    std::unique_ptr<FtpServer> server;
};

// Runs the comparison twice on the same state: cancelled, it must leave the marks alone, and
// applied, it must change them.
TEST_F(CompareWindowTest, TheOutcomeIsAListFirstAndAppliedOnlyOnApply)
{
    answers->then<CompareDialog>([](CompareDialog& dialog) {
        dialog.btCancel->click();
        std::vector<std::string> lines;
        for (int row = 0; row < dialog.liFindings->count(); ++row)
            lines.push_back(dialog.liFindings->item(row)->text().toStdString());
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "same     docs (marked for upload; the server has it already)",
                             "differs  docs\\a.htm (17 bytes here, 27 bytes on the server)",
                             "same     docs\\b.htm (marked for upload; the server has it already)",
                             "same     index.htm (marked for upload; the server has it already)",
                             "missing  new.htm"}));
        EXPECT_TRUE(dialog.laSummary->text().contains("by size")) << dialog.laSummary->text().toStdString();
        EXPECT_TRUE(dialog.btCancel->isDefault());
    });
    window->compareAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    // The five marks are docs, its two pages, index.htm and new.htm, added by the Update that the
    // command runs before it compares.
    EXPECT_EQ(statusColumn(), "MMMMM") << "Update's marks, and nothing of the comparison";

    answers->then<CompareDialog>([](CompareDialog& dialog) {
        EXPECT_FALSE(dialog.laServerOnly->isHidden());
        // A wrong count is reported without leaving the handler, so Apply is still clicked and the
        // dialog does not stay open.
        if (dialog.liServerOnly->count() == 1) {
            EXPECT_TRUE(dialog.liServerOnly->item(0)->text().startsWith("server   stats.txt (2 bytes, "));
            dialog.liServerOnly->item(0)->setCheckState(Qt::Checked);
        } else {
            ADD_FAILURE() << dialog.liServerOnly->count() << " paths of the server's own";
        }
        dialog.btApply->click();
    });
    window->compareAction->trigger();
    EXPECT_TRUE(answers->allAnswered());
    // docs, docs\a.htm, docs\b.htm, index.htm, new.htm, and the host's file to go.
    EXPECT_EQ(statusColumn(), "-M--MX");
    EXPECT_EQ(ReadWholeFile(served + "/stats.txt"), "42") << "removed by an upload, never by the comparison";
}

TEST_F(CompareWindowTest, TheFirstUploadOffersTheComparisonAndThenSendsOnlyWhatDiffers)
{
    // The three are counted at the top level only: docs, index.htm and stats.txt. The answers are
    // queued in the order the dialogs must come: offer, comparison, plan.
    answers->then<QMessageBox>([](QMessageBox& box) {
        EXPECT_TRUE(box.text().contains("holds 3 files and folders already")) << box.text().toStdString();
        box.button(QMessageBox::Yes)->click();
    });
    answers->then<CompareDialog>([](CompareDialog& dialog) { dialog.btApply->click(); });
    answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
    press(Qt::Key_F7);
    EXPECT_TRUE(answers->allAnswered());
    const FileTable& table = window->workspace().table;
    // lastIndex is the index of the last entry, not a count, hence the <=.
    for (std::int32_t i = 0; i <= table.lastIndex; ++i)
        EXPECT_EQ(table.entries[static_cast<std::size_t>(i)].status, FileStatus::Unchanged)
            << table.entries[static_cast<std::size_t>(i)].fileName;
    EXPECT_EQ(ReadWholeFile(served + "/docs/a.htm"), "<p>docs/a.htm</p>");
    EXPECT_EQ(ReadWholeFile(served + "/new.htm"), "new");
    EXPECT_EQ(ReadWholeFile(served + "/stats.txt"), "42");
    std::vector<std::string> sent;
    // Only docs/a.htm and new.htm may be sent, so two STOR commands are expected for five entries.
    for (const std::string& command : server->commands())
        if (command.starts_with("STOR "))
            sent.push_back(command);
    EXPECT_EQ(sent.size(), 2u) << testing::PrintToString(sent);

    // Once something is on the server the upload offers no comparison any more: the plan alone.
    dir.writeFile("site/index.htm", "<p>changed</p>");
    answers->then<PlanDialog>([](PlanDialog& plan) { plan.btUpload->click(); });
    press(Qt::Key_F7);
    EXPECT_TRUE(answers->allAnswered());
    EXPECT_EQ(ReadWholeFile(served + "/index.htm"), "<p>changed</p>");
}

} // namespace
} // namespace qvn::test
