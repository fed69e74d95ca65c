// Safe mode against real servers on 127.0.0.1: what each server's listing shows after an upload is
// kept with the entries, and a later upload leaves alone what someone changed there since.
#include "local/ignore_rules.h"
#include "publish/curl_sftp_session.h"
#include "publish/plan_conflicts.h"
#include "publish/server_stamps.h"
#include "support/ssh_servers.h"
#include "upload_site.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

// Runs uploads in safe mode against a real FTP or SSH server and checks that files altered there
// since their last upload are neither overwritten nor removed unless the plan says so. A test
// writes local files, starts the server its parameter names, and calls update() and then upload(),
// which leaves a stamp with the entries. It then alters the server's folder directly on disk,
// changes the local files and uploads again, so that the stamps are compared with what the server
// now shows. Plan, run, settings and log meet in one shared site object, so startServer() has to
// come before the first upload.
struct SafePeer {
    std::string name;
    int connections;
};

// Servers come more than once in the list of parameters, so the name alone would give duplicate
// test names, which GoogleTest rejects. With the connection count added, {"pyftpdlib", 4} becomes
// pyftpdlib_4; the underscore keeps the name within the characters GoogleTest allows.
std::string PrintName(const testing::TestParamInfo<SafePeer>& info)
{
    return info.param.name + "_" + std::to_string(info.param.connections);
}

// Holds one site and at most one running server per test. Whether ssh is set decides later which
// kind of session is made, so the helpers that upload count on startServer() having succeeded.
class SafeMode : public testing::TestWithParam<SafePeer> {
  protected:
    // Gives false (with skipped set) where the server cannot run here.
    bool startServer()
    {
        const std::string& peer = GetParam().name;
        std::string whyNot;
        if (peer == "sshd") {
            ssh = SshServer::StartOpenSsh(site.serverRoot(), "", whyNot);
            if (!ssh) {
                skipped = peer + " left out: " + whyNot;
                return false;
            }
            site.ws.settings.server = ssh->address();
            site.ws.settings.user = ssh->login().user;
            site.ws.settings.password = ssh->login().password;
            site.ws.settings.transport = Transport::Sftp;
        } else {
            // Names other than sshd and pyftpdlib end up at vsftpd, so a new kind of server needs
            // its own branch here as well as a line in the parameter list.
            ftp = peer == "pyftpdlib" ? FtpServer::StartPyftpdlib(site.serverRoot(), site.login)
                                      : FtpServer::StartVsftpd(site.serverRoot(), site.login, whyNot);
            if (!ftp) {
                skipped = peer + " left out: " + whyNot;
                return false;
            }
            site.useServer(*ftp);
        }
        // Switched on before the first upload, because that run has to leave the stamps that the
        // second one compares.
        site.ws.settings.safeMode = true;
        site.ws.settings.connections = GetParam().connections;
        return true;
    }

    // Picks the protocol once, by whether ssh is set, and returns a function that makes a fresh
    // session at each call. Both functions ignore their bool argument. The SFTP one keeps a
    // pointer to the fixture and reads the known hosts file when called, so it must not outlive
    // the test.
    SessionMaker maker()
    {
        const FtpTimeouts timeouts{std::chrono::seconds(5), std::chrono::seconds(5)};
        if (ssh)
            return [this, timeouts](bool) -> std::unique_ptr<RemoteSession> {
                SftpSecurity security;
                security.knownHostsFile = ssh->knownHostsFile();
                return std::make_unique<CurlSftpSession>(security, timeouts);
            };
        return [timeouts](bool) -> std::unique_ptr<RemoteSession> {
            return std::make_unique<CurlFtpSession>(timeouts);
        };
    }

    // Runs the plan exactly as given, with the overrides and server copies a test has put into it.
    // The result carries failures and conflicts; the log lines are read through
    // linesStartingWith().
    UploadOutcome upload(const UploadPlan& plan)
    {
        // Remembers where the log ends before the run, since the screen keeps the lines of earlier
        // runs. Without it a conflict told in the second run would be counted again in the third.
        logFrom = site.tw.screen.logLines.size();
        return RunUploadCommand(site.ws, plan, maker());
    }
    // Plans afresh from the table's present statuses, so choices made in an earlier plan are not
    // carried over. Tests that set overrides pass their own plan instead.
    UploadOutcome upload() { return upload(PlanUpload(site.ws.table, site.ws.settings.order)); }

    std::vector<std::string> linesStartingWith(const std::string& start) const
    {
        std::vector<std::string> lines;
        const auto& log = site.tw.screen.logLines;
        std::copy_if(log.begin() + static_cast<std::ptrdiff_t>(logFrom), log.end(), std::back_inserter(lines),
                     [&](const std::string& line) { return line.starts_with(start); });
        return lines;
    }

    // Looks through the first count() entries of the table and returns a reference into its
    // vector, not a copy. Later code works out an entry's index from that address, so the
    // reference must not be kept across an update() that may change the table.
    const FileEntry& entry(const std::string& fileName) const
    {
        const FileTable& table = site.ws.table;
        const auto found = std::find_if(table.entries.begin(), table.entries.begin() + table.count(),
                                        [&](const FileEntry& e) { return e.fileName == fileName; });
        EXPECT_NE(found, table.entries.begin() + table.count()) << fileName;
        return *found;
    }

    // Written on the server, not through it: another tool, a colleague, a script of the host.
    // Within the second of the upload: the size tells the change, however the clock turned since.
    void changeOnServer(const std::string& name, const std::string& content) const
    {
        const std::string path = site.dir.file("server/" + name);
        // Read before the write below, which would otherwise replace it with the present time.
        // Putting it back leaves the size as the one visible difference, so a test that needs a
        // change of time alone must set the time itself afterwards.
        const auto uploaded = std::filesystem::last_write_time(path);
        site.dir.writeFile("server/" + name, content);
        std::filesystem::last_write_time(path, uploaded);
    }

    // Declared ahead of the servers and so destroyed after them: the folder they serve lies inside
    // this site's temporary directory and must outlast them.
    UploadSite site;
    std::unique_ptr<FtpServer> ftp;
    std::unique_ptr<SshServer> ssh;
    std::string skipped;
    std::size_t logFrom = 0;
};

TEST_P(SafeMode, WhatChangedOnTheServerSinceItsUploadIsLeftAloneAndTold)
{
    site.write("index.html", "<h1>home</h1>");
    site.write("css/site.css", "body { }");
    site.write("news.html", "old news");
    site.write("old.html", "an old page");
    site.write("gone-there.html", "deleted on the server");
    site.write("same-size.html", "abcd");
    site.write("old/kept.html", "changed there, then deleted here");
    if (!startServer())
        GTEST_SKIP() << skipped;
    site.update();
    const UploadOutcome first = upload();
    ASSERT_EQ(first.failed(), 0) << first.firstErrorLine();
    EXPECT_TRUE(first.conflicts.empty());
    EXPECT_TRUE(linesStartingWith("note:").empty());
    // The table names files with backslashes, while site.write() and the server's tree use forward
    // slashes. A name taken from one side must be converted before it is looked up on the other.
    for (const char* name : {"index.html", "css\\site.css", "same-size.html", "old\\kept.html"}) {
        EXPECT_TRUE(entry(name).serverStamp.known) << name;
        EXPECT_EQ(entry(name).serverStamp.size, entry(name).size) << name;
    }
    // Folders get a stamp too; no size is compared for them.
    EXPECT_TRUE(entry("css").serverStamp.known);

    changeOnServer("css/site.css", "body { color: red }"); // another size
    changeOnServer("same-size.html", "ABCD");              // same size, another time
    // changeOnServer() has just restored the upload's time and the size is still 4 bytes, so
    // without this step the listing would show no difference. Three hours is far enough to show
    // even in a listing that gives times to the minute.
    std::filesystem::last_write_time(site.dir.file("server/same-size.html"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(3));
    std::filesystem::remove(site.dir.file("server/gone-there.html")); // nothing there to lose
    changeOnServer("old.html", "the host's notice");
    changeOnServer("old/kept.html", "a fix made over FTP");
    site.write("css/site.css", "body { margin: 0 }");
    site.write("same-size.html", "wxyz");
    site.write("gone-there.html", "sent again");
    site.write("news.html", "new news");
    std::filesystem::remove(site.local("old.html"));
    std::filesystem::remove_all(site.local("old"));
    site.update();
    const UploadOutcome second = upload();

    EXPECT_EQ(second.failed(), 0) << second.firstErrorLine();
    std::vector<std::string> names;
    for (const ServerConflict& conflict : second.conflicts)
        names.push_back(conflict.fileName);
    // Removals come ahead of uploads, and the order is the same with one connection or four. Two
    // changed files are missing on purpose: news.html was not touched on the server, and
    // gone-there.html has no copy there that could be lost, so both are simply sent.
    EXPECT_EQ(names,
              (std::vector<std::string>{"old\\kept.html", "old.html", "css\\site.css", "same-size.html"}));
    const std::vector<std::string> lines = linesStartingWith("conflict ");
    ASSERT_EQ(lines.size(), 4u);
    // "the host's notice" has 17 bytes and "an old page" had 11, so this line can be compared
    // whole. The line for same-size.html contains clock times that differ from run to run, so just
    // its beginning is checked.
    EXPECT_EQ(lines[1], "conflict old.html (changed on the server: 17 bytes, was 11 bytes)");
    EXPECT_TRUE(lines[3].starts_with("conflict same-size.html (changed on the server: modified "))
        << lines[3];
    EXPECT_TRUE(linesStartingWith("ERROR").empty());

    const std::map<std::string, std::string> tree = site.remoteTree();
    EXPECT_EQ(tree.at("css/site.css"), "body { color: red }");
    EXPECT_EQ(tree.at("same-size.html"), "ABCD");
    EXPECT_EQ(tree.at("old.html"), "the host's notice");
    EXPECT_EQ(tree.at("old/kept.html"), "a fix made over FTP");
    EXPECT_EQ(tree.at("news.html"), "new news");
    EXPECT_EQ(tree.at("gone-there.html"), "sent again");
    // A conflict leaves the status as it was before the run, which is what brings the file into
    // the next plan again.
    EXPECT_EQ(site.statusOf("css\\site.css"), FileStatus::Modified);
    EXPECT_EQ(site.statusOf("same-size.html"), FileStatus::Modified);
    EXPECT_EQ(site.statusOf("old.html"), FileStatus::Remove);
    EXPECT_EQ(site.statusOf("old"), FileStatus::Remove); // its file is still there
    EXPECT_EQ(site.statusOf("news.html"), FileStatus::Unchanged);

    // The user looked and chose: the stylesheet is overwritten, the notice removed.
    UploadPlan plan = PlanUpload(site.ws.table, site.ws.settings.order);
    // A new plan holds the left-over operations again. The flag is set for two of them and cleared
    // for the others, so same-size.html and old\kept.html must come back as the two conflicts of
    // the third run.
    for (PlannedOperation& operation : plan.operations)
        operation.overridesServerChange =
            operation.entry.fileName == "css\\site.css" || operation.entry.fileName == "old.html";
    const UploadOutcome third = upload(plan);
    EXPECT_EQ(third.failed(), 0) << third.firstErrorLine();
    EXPECT_EQ(third.conflicts.size(), 2u);
    const std::map<std::string, std::string> after = site.remoteTree();
    EXPECT_EQ(after.at("css/site.css"), "body { margin: 0 }");
    EXPECT_FALSE(after.contains("old.html"));
    EXPECT_EQ(after.at("same-size.html"), "ABCD");
    EXPECT_EQ(site.statusOf("css\\site.css"), FileStatus::Unchanged);
    // The stamp now describes the copy just sent: "body { margin: 0 }" has 18 bytes, where the
    // first upload had 8. If the old stamp stayed, the next run would take the user's own upload
    // for a change made on the server.
    EXPECT_EQ(entry("css\\site.css").serverStamp.size, 18);
}

// The plan dialog's questions: the same conflicts before the run as the run finds, and the
// server's copy kept where the user says so.
TEST_P(SafeMode, TheServersCopyIsKeptWhereTheUserChoosesIt)
{
    site.write("css/site.css", "body { }");
    site.write("old/page.html", "an old page");
    site.write("index.html", "home");
    if (!startServer())
        GTEST_SKIP() << skipped;
    site.update();
    ASSERT_EQ(upload().failed(), 0);
    changeOnServer("css/site.css", "body { color: red }");
    changeOnServer("old/page.html", "the host's notice");
    changeOnServer("index.html", "home, fixed there");
    site.write("css/site.css", "body { margin: 0 }");
    site.write("index.html", "home, mended here");
    std::filesystem::remove_all(site.local("old"));
    site.update();

    UploadPlan plan = PlanUpload(site.ws.table, site.ws.settings.order);
    // Passed on without open() or connect(), which are therefore left to FindPlanConflicts().
    const std::unique_ptr<RemoteSession> session = maker()(true);
    const SessionResult<std::vector<ServerConflict>> found = FindPlanConflicts(site.ws, plan, *session);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 3u);
    EXPECT_EQ((*found)[0].fileName, "old\\page.html");
    EXPECT_EQ((*found)[1].fileName, "css\\site.css");
    EXPECT_EQ((*found)[2].fileName, "index.html");
    // Keeping the server's copy alters the table as well as the plan, while overwriting alters the
    // plan alone. The table is what later makes the kept files count as settled, even though local
    // and server contents still differ.
    KeepServerCopy(site.ws, plan, (*found)[0]);
    KeepServerCopy(site.ws, plan, (*found)[1]);
    OverwriteServerChange(plan, (*found)[2]);
    // This very plan has to be run. One made anew from the table would lack the permission to
    // overwrite index.html and would report it as a conflict.
    const UploadOutcome run = upload(plan);

    EXPECT_EQ(run.failed(), 0) << run.firstErrorLine();
    EXPECT_TRUE(run.conflicts.empty());
    const std::map<std::string, std::string> tree = site.remoteTree();
    EXPECT_EQ(tree.at("css/site.css"), "body { color: red }");
    EXPECT_EQ(tree.at("old/page.html"), "the host's notice");
    // Both new versions of this file are 17 bytes long, so the content and not the size shows
    // which of them won.
    EXPECT_EQ(tree.at("index.html"), "home, mended here");
    EXPECT_EQ(site.statusOf("css\\site.css"), FileStatus::Unchanged);
    EXPECT_EQ(site.statusOf("old"), FileStatus::Removed); // forgotten: no run removes it
    EXPECT_EQ(site.statusOf("old\\page.html"), FileStatus::Removed);
    // Saved, the project forgets them; a later local change is sent without a question: the user
    // took the server's copy as the one published.
    ASSERT_TRUE(WriteProject(site.ws));
    ASSERT_TRUE(ReadProject(site.ws));
    // Five entries were known before saving: css, css\site.css, index.html, old and old\page.html.
    // The two marked Removed are dropped on the way through the project file, which leaves three.
    EXPECT_EQ(site.ws.table.count(), 3);
    site.write("css/site.css", "body { margin: 1em }");
    site.update();
    const UploadOutcome later = upload();
    // The message after << is evaluated only when the check fails, so at(0) is not reached on an
    // empty list.
    EXPECT_TRUE(later.conflicts.empty()) << ConflictLine(later.conflicts.at(0));
    EXPECT_EQ(site.remoteTree().at("css/site.css"), "body { margin: 1em }");
}

// The server's copy fetched for a look: beside the local file, on the run's own connection, with
// the conflict and the mark left as they were and the rest of the run carried out.
TEST_P(SafeMode, TheServersCopyIsFetchedBesideTheLocalFileAndTheConflictStays)
{
    site.write("css/site.css", "body { }");
    site.write("news.html", "old news");
    site.write("gone.html", "deleted on the server");
    if (!startServer())
        GTEST_SKIP() << skipped;
    site.update();
    ASSERT_EQ(upload().failed(), 0);
    changeOnServer("css/site.css", "body { color: red }");
    std::filesystem::remove(site.dir.file("server/gone.html"));
    site.write("css/site.css", "body { margin: 0 }");
    site.write("news.html", "new news");
    site.update();

    UploadPlan plan = PlanUpload(site.ws.table, site.ws.settings.order);
    // The plan refers to entries by their position in the table, worked out here as the distance
    // from the start of the vector. These numbers hold only while the table keeps its order, so
    // they are taken after update() and used in the run that follows.
    const auto indexOf = [&](const std::string& fileName) {
        return static_cast<std::int32_t>(&entry(fileName) - site.ws.table.entries.data());
    };
    // 19 is the length of "body { color: red }" and appears in the log as 19.0 B. With -1 the log
    // line gives no size.
    plan.serverCopies = {{indexOf("css\\site.css"), 19, false}, {indexOf("gone.html"), -1, true}};
    const UploadOutcome run = upload(plan);

    EXPECT_EQ(linesStartingWith("conflict ").size(), 1u);
    EXPECT_EQ(linesStartingWith("get "),
              (std::vector<std::string>{"get   css\\site.css.server (the server's copy, 19.0 B)",
                                        "get   gone.html.server (the server's copy)"}));
    EXPECT_EQ(
        linesStartingWith("note: "),
        (std::vector<std::string>{"note: the project's rules do not exclude css\\site.css.server, so Update "
                                  "takes it for part of the site: delete it after the look, or exclude "
                                  "*.server"}));
    // gone.html did not change locally, so the run has nothing to send for it and the one failure
    // comes from fetching its copy. The assertion also guards the access to failures[0] below.
    ASSERT_EQ(run.failed(), 1) << "the copy that is not there";
    EXPECT_EQ(run.failures[0].index, indexOf("gone.html"));
    EXPECT_EQ(ReadWholeFile(site.local("css/site.css.server")), "body { color: red }");
    EXPECT_EQ(ReadWholeFile(site.local("css/site.css")), "body { margin: 0 }");
    // A fetch that fails must not leave an empty or partial file beside the local one, where it
    // could be mistaken for the server's copy.
    EXPECT_FALSE(std::filesystem::exists(site.local("gone.html.server")));
    EXPECT_EQ(site.statusOf("css\\site.css"), FileStatus::Modified) << "the conflict waits for the user";
    EXPECT_EQ(site.remoteTree().at("css/site.css"), "body { color: red }");
    EXPECT_EQ(site.remoteTree().at("news.html"), "new news");
    EXPECT_EQ(site.statusOf("news.html"), FileStatus::Unchanged);

    // A new project's rules keep the copy out of the site.
    site.ws.settings.excludePatterns = DefaultExcludePatterns();
    // css/site.css.server still lies on disk from the run above, so its absence from the table
    // comes from the exclude patterns and not from a missing file.
    site.update();
    const FileTable& table = site.ws.table;
    EXPECT_TRUE(std::none_of(table.entries.begin(), table.entries.begin() + table.count(),
                             [](const FileEntry& e) { return e.fileName.ends_with(".server"); }));
}

// The look asks for a few files by name in place of listing their folders: each answer is what
// the folder's listing shows, or nothing where the answer cannot be read as the listing would
// show it (a file that is not there, a folder, a name that STAT would take for a pattern).
TEST_P(SafeMode, FilesAskedByNameShowWhatTheirFolderListingShows)
{
    if (GetParam().connections != 1)
        GTEST_SKIP() << "one connection says it all";
    site.write("www/page.html", "<p>hello</p>");
    site.write("www/a b.html", "spaced name");
    site.write("www/a*.html", "a name like a pattern");
    site.write("www/-l.html", "a name like an option");
    site.write("www/img/logo.gif", "GIF89a");
    if (!startServer())
        GTEST_SKIP() << skipped;
    site.update();
    ASSERT_EQ(upload().failed(), 0);
    const std::unique_ptr<RemoteSession> session = maker()(true);
    ASSERT_TRUE(session->open());
    ASSERT_TRUE(session->connect(site.ws.settings.server, site.ws.settings.user, site.ws.settings.password));
    // No separator is added here, so the setting has to bring its own trailing slash where it
    // names a folder.
    const std::string folder = site.ws.settings.remoteFolder + "www";
    const SessionResult<std::vector<RemoteItem>> listing = session->listFolder(folder);
    ASSERT_TRUE(listing.has_value());
    const std::vector<std::string> names{"page.html", "a b.html", "a*.html", "-l.html", "img", "none.html"};
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(folder + "/" + name);
    // The answers are matched to the paths by position, with an empty slot where there is none.
    // The size check below keeps the loop and the fixed indexes 4 (img) and 5 (none.html) within
    // bounds.
    const SessionResult<std::vector<std::optional<RemoteItem>>> asked = session->listedFiles(paths);
    ASSERT_TRUE(asked.has_value());
    ASSERT_EQ(asked->size(), names.size());
    int answered = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::optional<RemoteItem>& item = (*asked)[i];
        // An empty answer is accepted here, because a caller can still list the folder. A wrong
        // answer is not: whatever does come back has to match the listing.
        if (!item)
            continue;
        ++answered;
        const auto listed = std::find_if(listing->begin(), listing->end(),
                                         [&](const RemoteItem& l) { return l.name == names[i]; });
        // Stops the test before the iterator is read, in case a file was answered that the
        // folder's listing does not contain.
        ASSERT_NE(listed, listing->end());
        EXPECT_EQ(item->name, listed->name);
        EXPECT_EQ(item->kind, RemoteKind::File);
        EXPECT_EQ(item->size, listed->size);
        // Size and time must both equal the listing's. A stamp taken one way and compared with one
        // read the other way, say to the second against to the minute, would look like a change on
        // the server.
        EXPECT_EQ(item->modified, listed->modified);
    }
    EXPECT_FALSE((*asked)[4]) << "a folder";
    EXPECT_FALSE((*asked)[5]) << "not there";
    if (!ssh) { // FTP servers answer MLST (pyftpdlib) or STAT (vsftpd) for plain names at least
        // Counted so that a session answering nothing at all does not pass unnoticed, since the
        // loop skips empty answers. Over SFTP no minimum is asked.
        EXPECT_GE(answered, 2);
    }
    session->close();
}

// Five parameters for each of the four tests. The test that asks for files by name skips the two
// with four connections, as it uses a single session of its own.
INSTANTIATE_TEST_SUITE_P(Servers, SafeMode,
                         testing::Values(SafePeer{"pyftpdlib", 1}, SafePeer{"pyftpdlib", 4},
                                         SafePeer{"vsftpd", 1}, SafePeer{"vsftpd", 4}, SafePeer{"sshd", 1}),
                         PrintName);

} // namespace
} // namespace qvn::test
