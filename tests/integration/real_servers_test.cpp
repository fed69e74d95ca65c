// The upload run against real FTP servers started on 127.0.0.1 by the tests themselves.
#include "support/ftp_servers.h"
#include "upload_site.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Tree = std::map<std::string, std::string>;

// Uploads small sites to live servers and checks three things against each other: the log of the
// run, the commands the server received and the tree on the server's disk. The fixture runs its
// tests once per server name. A test writes its local files, starts the server, updates the table
// and uploads, and newCommands() cuts the server's growing command log into the part since the
// last look. The last test has no fixture and compares plan, dry run and log on one connection and
// on four.
class RealServerUpload : public testing::TestWithParam<std::string> {
  protected:
    // Starts the server on the tree prepared so far; skips the test where vsftpd cannot run.
    void startServer()
    {
        if (GetParam() == "vsftpd") {
            std::string whyNot;
            server = FtpServer::StartVsftpd(site.serverRoot(), site.login, whyNot);
            // The skip returns from this method only, before the null server is used below. A test
            // has to ask IsSkipped() itself and return, or it would go on without a server.
            if (!server)
                GTEST_SKIP() << "vsftpd left out: " << whyNot;
        } else {
            server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
        }
        site.useServer(*server);
    }

    // The commands of the runs since the last call.
    std::vector<std::string> newCommands()
    {
        const auto all = server->commands();
        // The server's log is read whole and cut at the count seen before: with 9 commands at the
        // first call and 14 at the second, the second call returns the last 5.
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }

    UploadSite site;
    // Declared after the site, so it is destroyed first, while the folder it serves still exists.
    std::unique_ptr<FtpServer> server;
    std::size_t seen = 0;
};

bool HasErrorLine(const std::vector<std::string>& log)
{
    return std::any_of(log.begin(), log.end(),
                       [](const std::string& line) { return StartsWith(line, "ERROR: "); });
}

// Beside each STOR only the passive-mode request: no TYPE, CWD, SIZE or listing per file.
void ExpectTwoCommandsPerPut(const std::vector<std::string>& commands)
{
    std::size_t puts = 0;
    std::size_t passive = 0;
    std::size_t types = 0;
    for (const auto& command : commands) {
        if (StartsWith(command, "STOR "))
            ++puts;
        else if (command == "EPSV" || command == "PASV")
            ++passive;
        else if (StartsWith(command, "TYPE"))
            ++types;
        else
            EXPECT_TRUE(StartsWith(command, "USER") || StartsWith(command, "PASS") || command == "PWD" ||
                        command == "FEAT" || command == "QUIT" || StartsWith(command, "MKD ") ||
                        StartsWith(command, "RMD ") || StartsWith(command, "DELE "))
                << command;
    }
    // Three puts need exactly three passive requests. An EPSV repeated as PASV for the same file
    // would count twice and fail here, while a CWD, SIZE or listing already fails in the last
    // branch above.
    EXPECT_EQ(passive, puts) << testing::PrintToString(commands);
    // The limit is for the whole list, not per file, so the type has to be kept from one put to
    // the next.
    EXPECT_LE(types, 1u);
}

TEST_P(RealServerUpload, FirstUploadCopiesTheTreeThenOnlyChangesThenRemovalsFilesFirst)
{
    startServer();
    if (IsSkipped())
        return;
    site.write("index.html", "<html>home</html>");
    // The length is given because the text holds a zero byte: without it the string would end
    // after the 6 letters of "GIF89a". The line end and the high byte would show a transfer made
    // as text.
    site.write("img/logo.gif", std::string("GIF89a\0\x01\x02\r\n\xff", 12));
    site.write("docs/deep/er/notes.txt", "line 1\r\nline 2\n");
    site.write("docs/empty.txt", "");
    site.dir.makeFolder("site/old/inner");
    site.write("old/a.txt", "a");
    site.write("old/inner/b.txt", "b");
    site.update();
    const auto first = site.upload();
    EXPECT_FALSE(HasErrorLine(first)) << testing::PrintToString(first);
    EXPECT_EQ(site.remoteTree(), TreeContents(site.ws.settings.localFolder));
    ExpectTwoCommandsPerPut(newCommands());

    site.write("index.html", "<html>home, changed</html>");
    site.write("docs/new.txt", "new");
    site.update();
    site.upload();
    // Kept in a variable because the call moves the mark: a second call would return nothing for
    // the checks that follow.
    const auto changed = newCommands();
    EXPECT_EQ(FileCommands(changed), (std::vector<std::string>{"STOR docs/new.txt", "STOR index.html"}));
    ExpectTwoCommandsPerPut(changed);
    EXPECT_EQ(std::count_if(changed.begin(), changed.end(), [](auto& c) { return StartsWith(c, "USER"); }),
              1);

    std::filesystem::remove_all(site.local("old"));
    site.update();
    const auto removal = site.upload();
    EXPECT_FALSE(HasErrorLine(removal)) << testing::PrintToString(removal);
    // A folder can go only when it is empty, so the contents come before their folder: b.txt, then
    // inner, then a.txt, then old.
    EXPECT_EQ(FileCommands(newCommands()), (std::vector<std::string>{"DELE old/inner/b.txt", "RMD old/inner",
                                                                     "DELE old/a.txt", "RMD old"}));
    EXPECT_EQ(site.remoteTree(), TreeContents(site.ws.settings.localFolder));
    // The entry stays in the table after the removal, with a status that says it is done.
    EXPECT_EQ(site.statusOf("old"), FileStatus::Removed);
}

TEST_P(RealServerUpload, AnIgnoredFileIsDeletedInEveryRunAndNeverPut)
{
    site.write("keep.html", "k");
    site.write("secret.cfg", "s");
    site.dir.writeFile("server/secret.cfg", "old copy on the server");
    startServer();
    if (IsSkipped())
        return;
    site.update();
    site.mark("secret.cfg", FileStatus::Ignore);

    // No update comes between the runs. The second one sends DELE for a file the first has already
    // deleted, and the server's answer to that must not turn into an error line.
    for (int run = 0; run < 2; ++run) {
        const auto log = site.upload();
        EXPECT_FALSE(HasErrorLine(log)) << "run " << run << ": " << testing::PrintToString(log);
        EXPECT_EQ(std::count(log.begin(), log.end(), "del   secret.cfg"), 1) << "run " << run;
        const auto commands = FileCommands(newCommands());
        EXPECT_NE(std::find(commands.begin(), commands.end(), "DELE secret.cfg"), commands.end())
            << "run " << run;
        EXPECT_EQ(std::find(commands.begin(), commands.end(), "STOR secret.cfg"), commands.end());
        EXPECT_EQ(site.remoteTree(), (Tree{{"keep.html", "k"}}));
        EXPECT_EQ(site.statusOf("secret.cfg"), FileStatus::Ignore);
    }
}

TEST_P(RealServerUpload, RemoteFolderEmptyRelativeOrAbsoluteLandsBelowTheLogin)
{
    site.write("d/f.txt", "content");
    site.dir.makeFolder("server/www");
    site.dir.makeFolder("server/srv/x");
    startServer();
    if (IsSkipped())
        return;
    site.update();
    for (const std::string remoteFolder : {"", "www/", "/srv/x/"}) {
        SCOPED_TRACE("remoteFolder \"" + remoteFolder + "\"");
        // A finished upload leaves nothing to do, so the entries are set back to Modified before
        // each round; otherwise the second and third folder would get no files. lastIndex is
        // itself a valid index.
        for (std::int32_t i = 0; i <= site.ws.table.lastIndex; ++i)
            SetEntryStatus(site.ws, i, FileStatus::Modified);
        site.useServer(*server, remoteFolder);
        const auto log = site.upload();
        EXPECT_FALSE(HasErrorLine(log)) << testing::PrintToString(log);
    }
    // The three rounds add up in one tree: "d/" stands at the top, below "www/" and below
    // "srv/x/". The absolute folder is thus found inside the served root, not at the root of the
    // machine.
    EXPECT_EQ(site.remoteTree(), (Tree{{"d/", ""},
                                       {"d/f.txt", "content"},
                                       {"srv/", ""},
                                       {"srv/x/", ""},
                                       {"srv/x/d/", ""},
                                       {"srv/x/d/f.txt", "content"},
                                       {"www/", ""},
                                       {"www/d/", ""},
                                       {"www/d/f.txt", "content"}}));
}

TEST_P(RealServerUpload, NamesWithUrlSyntaxArriveByteForByte)
{
    // Put into a URL unescaped, these would be read differently: ";type=a" as a transfer type, "?"
    // and "#" as the start of another part, "%2e%2e" as "..", and "%00" as a zero byte.
    const std::vector<std::string> names = {
        "a;type=a.txt",        "q?b.txt", "h#b.txt", "100%.txt", " lead space.txt", "%2e%2e",
        "dir;type=d/x%00y.txt"};
    startServer();
    if (IsSkipped())
        return;
    // The content repeats the name, so a file that arrives under another one's name shows up in
    // the comparison of the trees.
    for (const auto& name : names)
        site.write(name, "<" + name + ">");
    site.update();
    const auto log = site.upload();
    EXPECT_FALSE(HasErrorLine(log)) << testing::PrintToString(log);
    EXPECT_EQ(site.remoteTree(), TreeContents(site.ws.settings.localFolder));
}

// The server names serve as test names unchanged, which works as they hold only letters; a hyphen
// would not be allowed there.
INSTANTIATE_TEST_SUITE_P(Servers, RealServerUpload, testing::Values("pyftpdlib", "vsftpd"),
                         [](const testing::TestParamInfo<std::string>& test) { return test.param; });

} // namespace
} // namespace qvn::test

namespace qvn::test {
namespace {

std::vector<std::string> OperationLines(const std::vector<std::string>& log)
{
    // Only the lines that frame a run are dropped. An error or a note stays in the list and so
    // breaks the comparison with the plan.
    std::vector<std::string> lines;
    for (const std::string& line : log)
        if (!StartsWith(line, "upload start ") && !StartsWith(line, "upload ende  ") &&
            !StartsWith(line, "connect ") && line != "disconnect")
            lines.push_back(line);
    return lines;
}

// The plan the window shows, the lines the dry run prints and the log of the run that carries it out
// are one list, on one connection as on several.
TEST(PlanAndRun, TheDryRunThePlanAndTheLogOfARealRunAgreeOnAnyNumberOfConnections)
{
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(std::to_string(connections) + " connections");
        UploadSite site;
        for (int i = 0; i < 6; ++i)
            site.write("f" + std::to_string(i) + ".html", std::string(static_cast<std::size_t>(i) * 50, 'x'));
        std::filesystem::create_directories(site.local("img/thumbs"));
        site.write("img/logo.gif", "GIF89a");
        site.write("img/thumbs/a.gif", "GIF89a thumb");
        site.write("old.html", "to go");
        site.ws.settings.connections = connections;
        const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
        site.useServer(*server, "www/");
        std::filesystem::create_directories(site.serverRoot() + "/www");
        site.update();
        // This first upload settles all entries, so that the plan below holds just the three
        // changes made after it.
        site.upload();
        std::filesystem::remove(site.local("old.html"));
        site.write("f2.html", "changed");
        site.write("img/new.gif", "GIF89a new");
        site.update();

        // Planned before the second upload, since the run changes the statuses the plan is made
        // from.
        const UploadPlan plan = PlanUpload(site.ws.table);
        std::vector<std::string> planned;
        for (const PlannedOperation& operation : plan.operations)
            planned.push_back(operation.logLine);
        // The deletion comes first, then the puts. The sizes are those of the new contents:
        // "changed" has 7 bytes, "GIF89a new" has 10.
        EXPECT_EQ(planned, (std::vector<std::string>{"del   old.html", "put   f2.html (7.0 B)",
                                                     "put   img\\new.gif (10.0 B)"}));
        EXPECT_EQ(PlannedUploadLines(site.ws.table), planned) << "the dry run prints the plan";
        EXPECT_EQ(OperationLines(site.upload()), planned) << "the run logs the plan";
        EXPECT_EQ(site.statusOf("old.html"), FileStatus::Removed);
        EXPECT_EQ(site.statusOf("img\\new.gif"), FileStatus::Unchanged);
    }
}

} // namespace
} // namespace qvn::test
