// The unattended run in process, against FTP servers on 127.0.0.1 started by the tests.
#include "cli/unattended_run.h"
#include "cli_site.h"
#include "platform/file_ops.h"
#include "project/password_protection.h"
#include "project/project_file.h"
#include "project/upload_journal.h"
#include "publish/upload_command.h"
#include "scan/update_command.h"
#include "support/test_workspace.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace qvn::test {
namespace {

// Runs RunUnattended inside the test process on a small site and checks its status, its log lines,
// the server's folder and the saved project file. A CliSite holds the local folder, the server's
// root, the project and the log, while a new TestWorkspace for each run makes the project file the
// only memory between runs. Most tests write the project, start a server or name a port where
// nobody listens, run, and compare. The refusal tests also keep the project's text and check that
// it is the same afterwards.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    // rfind with position 0 can match only at the start, so a prefix further inside a line does
    // not count.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found;
}

// What the saved project says is left to do, by name.
std::map<std::string, FileStatus> SavedStatuses(const std::string& projectPath)
{
    // Reads the file into a workspace of its own, so the statuses are those on disk and not what
    // the run still holds in memory.
    TestWorkspace reader;
    reader.ws.settings.projectPath = projectPath;
    EXPECT_TRUE(ReadProject(reader.ws));
    std::map<std::string, FileStatus> statuses;
    // lastIndex is the index of the last entry, not a count, hence <=; at -1 the loop does not run
    // and the map stays empty.
    for (std::int32_t i = 0; i <= reader.ws.table.lastIndex; ++i) {
        const FileEntry& entry = reader.ws.table.entries[static_cast<std::size_t>(i)];
        statuses[entry.fileName] = entry.status;
    }
    return statuses;
}

// Folders have entries of their own beside the files, and names use backslashes whatever the
// platform: three files and three folders make six entries.
const std::vector<std::string> kSiteNames = {"blog", "blog\\2024",    "blog\\2024\\opening.html",
                                             "css",  "css\\site.css", "index.html"};

// The expected counterpart of SavedStatuses when every entry has the same status; a test changes
// single names afterwards where one file differs.
std::map<std::string, FileStatus> AllMarked(FileStatus status)
{
    std::map<std::string, FileStatus> statuses;
    for (const auto& name : kSiteNames)
        statuses[name] = status;
    return statuses;
}

// Publishes the site, then puts keys into the project's [general]; the project's text after that.
std::string PublishThenAddKeys(CliSite& site, const FtpServer& server, const std::string& keys)
{
    site.writeProject(server);
    TestWorkspace first;
    EXPECT_EQ(RunUnattended(first.ws, site.project), kRunClean);
    std::string project = ReadWholeFile(site.project);
    // Placed right before [files], the keys become the last ones of [general]. Each key must bring
    // its own \r\n, or it would run into the section's heading; empty keys leave the text as it
    // was saved.
    project.insert(project.find("[files]"), keys);
    site.dir.writeFile("site.qvn", project);
    return project;
}

// The first run has everything to send, the second only the one file edited in between. The second
// workspace starts empty, so that it sends one file and not three rests on what the first run
// saved.
TEST(UnattendedRunTest, PublishesTheSiteThenOnlyWhatChanged)
{
    CliSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);

    TestWorkspace first;
    EXPECT_EQ(RunUnattended(first.ws, site.project), kRunClean);
    // Only files are put; the three folders are made on the server without such a line.
    EXPECT_EQ(LinesStartingWith(first.screen.logLines, "put   ").size(), 3u);
    EXPECT_EQ(site.remoteTree(), site.localTree());
    EXPECT_EQ(SavedStatuses(site.project), AllMarked(FileStatus::Unchanged));
    const std::string saved = ReadWholeFile(site.project);
    // The project was written with the password in plain text. The run's save replaces it by a
    // sealed value, so the plain one must be gone from the file and the prefix of a sealed one
    // must be there.
    EXPECT_EQ(saved.find(site.login.password), std::string::npos);
    EXPECT_NE(saved.find("\r\npassword=qvn1:"), std::string::npos);

    site.dir.writeFile("site/css/site.css", "h1 { color: brown; }\nfooter { font-size: small; }\n");
    TestWorkspace second;
    EXPECT_EQ(RunUnattended(second.ws, site.project), kRunClean);
    const auto puts = LinesStartingWith(second.screen.logLines, "put   ");
    ASSERT_EQ(puts.size(), 1u);
    // The opening bracket after the name makes sure the whole name was matched, not just the start
    // of a longer one.
    EXPECT_EQ(puts[0].rfind("put   css\\site.css (", 0), 0u) << puts[0];
    EXPECT_EQ(site.remoteTree(), site.localTree());
    EXPECT_NE(ReadWholeFile(site.log).find("upload ende  "), std::string::npos);
}

// Many cheap hosts refuse SITE CHMOD, and many offer no MFMT: a note line for each, once in the
// run, and the run ends clean with the site up.
TEST(UnattendedRunTest, AHostThatSetsNoModesNorTimesGetsOneNoteEachAndTheRunEndsClean)
{
    CliSite site;
    const auto server = FtpServer::StartScripted(site.serverRoot, site.login, {});
    // Three keys but two notes: filemode and foldermode both need SITE CHMOD and share one note,
    // keeptimes gets the other.
    site.writeProject(*server, "filemode=644\r\nfoldermode=755\r\nkeeptimes=1\r\n");
    TestWorkspace run;
    EXPECT_EQ(RunUnattended(run.ws, site.project), kRunClean);
    EXPECT_EQ(LinesStartingWith(run.screen.logLines, "note: ").size(), 2u)
        << testing::PrintToString(run.screen.logLines);
    EXPECT_EQ(LinesStartingWith(run.screen.logLines, "note: the server does not set modes").size(), 1u);
    EXPECT_EQ(LinesStartingWith(run.screen.logLines, "ERROR: ").size(), 0u);
    EXPECT_EQ(site.remoteTree(), site.localTree());
    const std::vector<std::string> commands = server->commands();
    // Three files and three folders would each want a mode, so a count of 1 shows that the first
    // refusal ends the asking for the rest of the run.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.starts_with("SITE CHMOD "); }),
              1)
        << "a server that refused is not asked again";
}

// Two failures of different reach: without a connection all six entries stay marked, while one
// refused file leaves only itself marked. Both end with errors and not as impossible, because the
// project itself was able to run.
TEST(UnattendedRunTest, FailedUploadSavesWhatIsLeftAndReportsErrors)
{
    {
        SCOPED_TRACE("nothing listens on the server's port");
        CliSite site;
        site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password);
        TestWorkspace tw;
        EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunWithErrors);
        EXPECT_EQ(LinesStartingWith(tw.screen.logLines, "ERROR: ").size(), 1u);
        EXPECT_EQ(SavedStatuses(site.project), AllMarked(FileStatus::Modified));
    }
    {
        SCOPED_TRACE("the server refuses the last file");
        CliSite site;
        ScriptedFaults faults;
        // Only this one command gets the scripted reply; the other files and the folders go
        // through and must be saved as done, or the next run would send them again.
        faults.replies = {{"STOR /www/index.html", "553 No."}};
        const auto server = FtpServer::StartScripted(site.serverRoot, site.login, faults);
        site.writeProject(*server);
        TestWorkspace tw;
        EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunWithErrors);
        EXPECT_EQ(LinesStartingWith(tw.screen.logLines, "ERROR: ").size(), 1u);
        auto expected = AllMarked(FileStatus::Unchanged);
        expected["index.html"] = FileStatus::Modified;
        EXPECT_EQ(SavedStatuses(site.project), expected);
    }
}

// An upload that cannot log in or loses its server tells cron why on standard error as well.
TEST(UnattendedRunTest, UploadThatStopsTellsWhyOnStandardError)
{
    // In both cases nothing listens on the port, yet with the missing SSH key file that file is
    // the reason told, and not the failed connection.
    const struct {
        std::string name;
        std::string keys;
        std::string told;
    } cases[] = {
        {"nothing listens", "", "The attempt to connect to the server failed."},
        {"SSH key file missing", "transport=sftp\r\nsshkey=/nonexistent/id_ed25519\r\n",
         "The SSH key file /nonexistent/id_ed25519 does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliSite site;
        // c.keys goes into the project file as further settings; the FTP case passes none.
        site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password, c.keys);
        TestWorkspace tw;
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunWithErrors);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("the upload stopped: "), std::string::npos) << told;
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
    }
}

// A save that fails after the upload tells cron why, not only the status line nobody sees: here the
// folder of the password key, which others may write.
TEST(UnattendedRunTest, FailedSaveTellsItsReasonOnStandardError)
{
    CliSite site;
    ScriptedFaults faults;
    const auto server = FtpServer::StartScripted(site.serverRoot, site.login, faults);
    site.writeProject(*server);
    const std::string keyFolder = site.dir.makeFolder("config/quorvane");
    // Opened to everyone before the run, so the password cannot be sealed when the project is
    // saved. The upload needs no key, as the project still holds the password in plain text.
    std::filesystem::permissions(keyFolder, std::filesystem::perms::all);
    const std::string before = ReadWholeFile(site.project);
    TestWorkspace tw;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunWithErrors);
    const std::string told = testing::internal::GetCapturedStderr();
    // The message must name the project file that was not saved, the folder that is the cause, and
    // the command that cures it.
    for (const std::string& words :
         {"could not save the project file " + site.project,
          keyFolder + ": the key folder can be written by group or others", "chmod go-w " + keyFolder})
        EXPECT_NE(told.find(words), std::string::npos) << told << "\nlacks: " << words;
    // A failed save leaves the old text whole, not a half-written file.
    EXPECT_EQ(ReadWholeFile(site.project), before);
}

// A hostile reply must not clear or retitle the terminal of whoever reads the log or the cron mail.
TEST(UnattendedRunTest, ControlCharactersOfAServerReplyReachTheLogAsCodes)
{
    CliSite site;
    ScriptedFaults faults;
    // ESC [2J clears a terminal, ESC ]0; up to the BEL sets its title, and a lone carriage return
    // lets the rest overwrite the start of the line.
    faults.replies = {{"STOR /www/index.html", "553 \x1B[2J\x1B]0;owned\x07 no\rway"}};
    const auto server = FtpServer::StartScripted(site.serverRoot, site.login, faults);
    site.writeProject(*server);
    TestWorkspace tw;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunWithErrors);
    testing::internal::GetCapturedStdout();

    const auto errors = LinesStartingWith(tw.screen.logLines, "ERROR: ");
    ASSERT_EQ(errors.size(), 1u);
    // Each control character becomes its hexadecimal code in angle brackets, as 0x1B becomes <1B>;
    // the printable characters around it stay, so the reply can still be read.
    EXPECT_EQ(errors[0], "ERROR: 553 <1B>[2J<1B>]0;owned<07> no<0D>way [wininet 12003]");
    const std::string log = ReadWholeFile(site.log);
    EXPECT_NE(log.find("553 <1B>[2J<1B>]0;owned<07> no<0D>way"), std::string::npos);
    EXPECT_EQ(log.find_first_of("\x1B\x07"), std::string::npos);
}

// The test itself plays the other run. A busy project must be left before anything is read into
// the log or written: the project's text, the screen's log and the log file all show it.
TEST(UnattendedRunTest, SecondRunOfABusyProjectChangesNothing)
{
    CliSite site;
    site.writeProject("127.0.0.1:" + std::to_string(UnusedLoopbackPort()), site.login.password);
    const std::string before = ReadWholeFile(site.project);
    // An flock lock belongs to the open file, not to the process, so the run's own open of the
    // same file conflicts with this one although both happen in one process. LOCK_NB makes the
    // test fail at once instead of waiting if the lock is taken.
    const int held = open(site.project.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    TestWorkspace tw;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunProjectBusy);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("another Quorvane"), std::string::npos);
    // Closing the descriptor gives up the lock, so it must stay open until the run has returned.
    close(held);

    EXPECT_EQ(ReadWholeFile(site.project), before);
    EXPECT_TRUE(tw.screen.logLines.empty());
    EXPECT_FALSE(FileExists(site.log));
}

// Each case breaks one thing, the last one four, and the run must name all causes at once rather
// than stop at the first. Every word in told has to appear; notTold is a word of another cause
// that would mislead the reader here.
TEST(UnattendedRunTest, ProjectThatCannotUploadNamesEachCauseAndIsLeftAsItWas)
{
    struct Case {
        const char* name;
        std::string server;
        std::string user;
        std::string password;
        bool keyHere;
        bool removeLocalFolder;
        std::vector<std::string> told;
        const char* notTold;
    };
    // A sealed value that no key here opens, as from another user's account.
    const std::string foreign = "qvn1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    // Every case is refused beforehand, so no server has to listen at this address.
    const std::string server = "127.0.0.1:21";
    for (const Case& c : {
             Case{"no password", server, "qvn", "", false, false, {"has no saved password"}, "key"},
             Case{"sealed, no key here",
                  server,
                  "qvn",
                  foreign,
                  false,
                  false,
                  {"whose key is not here"},
                  "does not open"},
             Case{"sealed with another key",
                  server,
                  "qvn",
                  foreign,
                  true,
                  false,
                  {"does not open"},
                  "not here"},
             Case{"no server, password fine",
                  "",
                  "qvn",
                  "secret",
                  false,
                  false,
                  {"names no server"},
                  "password"},
             Case{"no user", server, "", "secret", false, false, {"names no user"}, "password"},
             Case{"local folder gone",
                  server,
                  "qvn",
                  "secret",
                  false,
                  true,
                  {"which does not exist"},
                  "password"},
             Case{"several at once",
                  "",
                  "",
                  foreign,
                  false,
                  true,
                  {"names no server", "names no user", "whose key is not here", "which does not exist"},
                  "cannot"},
         }) {
        SCOPED_TRACE(c.name);
        CliSite site;
        // Sealing some other password is done for its side effect: it creates a key here. The
        // foreign value then fails because the key does not fit, and the message changes from "not
        // here" to "does not open".
        if (c.keyHere) {
            const WithReason<std::string> stored = ProtectPassword("made for the key");
            ASSERT_TRUE(stored) << stored.error();
        }
        // writeProject takes the user from site.login, so the name has to be set before the
        // project is written.
        site.login.user = c.user;
        site.writeProject(c.server, c.password);
        // Removed only after the project was written, so that local= names a folder which is no
        // longer there.
        if (c.removeLocalFolder)
            std::filesystem::remove_all(site.site);
        const std::string before = ReadWholeFile(site.project);
        TestWorkspace tw;
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunImpossible);
        const std::string told = testing::internal::GetCapturedStderr();
        for (const std::string& cause : c.told)
            EXPECT_NE(told.find(cause), std::string::npos) << told;
        EXPECT_EQ(told.find(c.notTold), std::string::npos) << told;
        EXPECT_NE(told.find("nothing was changed"), std::string::npos) << told;
        EXPECT_EQ(ReadWholeFile(site.project), before);
        EXPECT_FALSE(FileExists(site.log));
    }
}

// SFTP may log in through the SSH agent or with a key without a passphrase, so a project without
// a password goes ahead; one whose saved password cannot be opened here still stops.
TEST(UnattendedRunTest, SftpProjectWithoutAPasswordGoesAheadButNotWithOneThatCannotBeOpened)
{
    const std::string foreign = "qvn1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    const struct {
        const char* name;
        // The empty password gets as far as connecting and fails there with status 1; the sealed
        // one is refused before that with status 2.
        std::string password;
        int status;
        const char* told;
    } cases[] = {
        {"no password", "", kRunWithErrors, "ERROR: The attempt to connect to the server failed."},
        {"sealed, no key here", foreign, kRunImpossible, "whose key is not here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliSite site;
        site.dir.writeFile("site.qvn", "[general]\r\napp=Quorvane\r\nversion=7.0.6\r\nserver=127.0.0.1:" +
                                           std::to_string(UnusedLoopbackPort()) +
                                           "\r\nuser=qvn\r\npassword=" + c.password +
                                           "\r\nlocal=" + site.site +
                                           "\r\nremote=www/\r\ncount=-1\r\ntolowercase=0\r\n"
                                           "transport=sftp\r\n[files]\r\n");
        TestWorkspace tw;
        testing::internal::CaptureStderr();
        const int status = RunUnattended(tw.ws, site.project);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        // The two cases tell their reason in different places: a failed connection in the log, a
        // refusal on standard error. After a refusal there may be no log file, hence the check
        // before reading.
        const std::string logged = FileExists(site.log) ? ReadWholeFile(site.log) : "";
        EXPECT_TRUE(told.find(c.told) != std::string::npos || logged.find(c.told) != std::string::npos)
            << told << logged;
    }
}

// An emptied local folder (a failed build, a disk not mounted on its mount point) or more removals
// than the project allows stop the run before it connects: the site and the project stay as they were.
TEST(UnattendedRunTest, RunThatWouldRemoveTooMuchStopsBeforeConnecting)
{
    // told must appear both in the dry run and in the real run. localFilesAdded has a default, so
    // that only the cases with new files need to name it.
    struct Case {
        const char* name;
        std::vector<std::string> localFilesRemoved;
        const char* maxRemoveLine;
        const char* told;
        std::vector<std::string> localFilesAdded = {};
    };
    // All three files of the site; their folders are left standing when these go, so the guard has
    // to count files and not be misled by the remaining empty folders.
    const std::vector<std::string> allFiles = {"index.html", "css/site.css", "blog/2024/opening.html"};
    const char* unreadCap = "is no whole number of files and folders";
    // The first five cases exceed a limit: a high cap does not lift the guard against an emptied
    // folder, and new files do not either, even three new ones for three gone. The others have a
    // cap that is no plain whole number; each is refused, even with nothing to remove, instead of
    // being read up to its first odd character, as 5x would give 5.
    for (const Case& c :
         {Case{"every file gone", allFiles, "", "every one of the 3 files"},
          Case{"every file gone despite a high cap", allFiles, "maxremove=100\r\n",
               "every one of the 3 files"},
          Case{"more removals than the cap",
               {"css/site.css"},
               "maxremove=1\r\n",
               "remove 2 files and folders from the server, more than the project's cap of 1"},
          // A failed build leaves its log behind: new files must not hide that the site is gone.
          Case{"every file gone, one new", allFiles, "", "every one of the 3 files", {"build.log"}},
          Case{"every file gone, new ones in new folders",
               allFiles,
               "maxremove=100\r\n",
               "every one of the 3 files",
               {"error.log", "tmp/a/b.txt", "tmp/c.txt"}},
          Case{"a cap with a letter", {"css/site.css"}, "maxremove=5x\r\n", unreadCap},
          Case{"a cap with a letter O for the 0", {"css/site.css"}, "maxremove=1O\r\n", unreadCap},
          Case{"a cap with its unit", {"css/site.css"}, "maxremove=10 files\r\n", unreadCap},
          Case{"a negative cap", {"css/site.css"}, "maxremove=-3\r\n", unreadCap},
          Case{"an unreadable cap and nothing to remove", {}, "maxremove=ten\r\n", unreadCap}}) {
        SCOPED_TRACE(c.name);
        CliSite site;
        const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
        // The site must be published first: removals are counted from what the project has
        // recorded as sent, and a fresh project has nothing to remove.
        const std::string project = PublishThenAddKeys(site, *server, c.maxRemoveLine);
        const auto published = site.remoteTree();
        for (const auto& name : c.localFilesRemoved)
            std::filesystem::remove(site.site + "/" + name);
        // The single file in these cases is css/site.css. Its folder goes too, which makes two
        // removals, one file and one folder, against a cap of 1.
        if (c.localFilesRemoved.size() == 1)
            std::filesystem::remove(site.site + "/css");
        for (const auto& name : c.localFilesAdded)
            site.dir.writeFile("site/" + name, "new");

        // The dry run stops where the run stops, and says why instead of printing a plan.
        TestWorkspace dry;
        testing::internal::CaptureStderr();
        std::FILE* plan = std::tmpfile();
        EXPECT_EQ(RunDryRun(dry.ws, site.project, plan), kRunImpossible);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.told), std::string::npos);
        // A position of 0 in the new temporary file means that not a single byte was written to
        // it.
        EXPECT_EQ(std::ftell(plan), 0) << "no plan of a run that would not go ahead";
        std::fclose(plan);

        TestWorkspace tw;
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunImpossible);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.told), std::string::npos);
        EXPECT_EQ(site.remoteTree(), published);
        EXPECT_EQ(ReadWholeFile(site.project), project);
        // The run logs a line starting with "connect " when it goes to the server; none here shows
        // that it stopped earlier, not just that it changed nothing.
        EXPECT_TRUE(LinesStartingWith(tw.screen.logLines, "connect ").empty());
    }
}

// Only what a run would really remove counts for the cap and the guard against an emptied folder:
// a protected path is never removed, so it neither trips them nor hides that the rest is gone.
TEST(UnattendedRunTest, ProtectedPathsCountForNeitherTheCapNorTheWipeGuard)
{
    struct Case {
        const char* name;
        std::vector<std::string> localFilesRemoved;
        const char* keys;
        int status;
        const char* told;
    };
    // In the first case two entries are gone against a cap of 1, but both are protected, so none
    // counts and the run is clean. In the second all three files are gone; index.html is protected
    // and drops out, which leaves two of two, and the guard stops the run.
    for (const Case& c : {Case{"removals past the cap, all protected",
                               {"css/site.css", "css"},
                               "maxremove=1\r\nprotect=/css/\r\n",
                               kRunClean,
                               "skip css\\site.css (protected)"},
                          Case{"every file gone but a protected one",
                               {"index.html", "css/site.css", "css", "blog/2024/opening.html"},
                               "protect=/index.html\r\n",
                               kRunImpossible,
                               "every one of the 2 files"}}) {
        SCOPED_TRACE(c.name);
        CliSite site;
        const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
        const std::string project = PublishThenAddKeys(site, *server, c.keys);
        const auto published = site.remoteTree();
        // The lists name a file before its folder, because std::filesystem::remove throws on a
        // folder that is not empty.
        for (const auto& name : c.localFilesRemoved)
            std::filesystem::remove(site.site + "/" + name);

        TestWorkspace tw;
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunUnattended(tw.ws, site.project), c.status);
        const std::string told = testing::internal::GetCapturedStderr();
        // This can be read even when the second run is refused, as the publishing run has already
        // written a log.
        const std::string logged = ReadWholeFile(site.log);
        EXPECT_TRUE(told.find(c.told) != std::string::npos || logged.find(c.told) != std::string::npos)
            << told << logged;
        EXPECT_EQ(site.remoteTree(), published) << "nothing protected went, and nothing at all when refused";
    }
}

// A project file cut inside local= names the site's parent folder: run as it stands, it would
// publish everything beside the site, other projects included, to the server's login folder.
TEST(UnattendedRunTest, ProjectFileCutShortIsDamagedAndNeitherRunNorDryRunTouchesAnything)
{
    CliSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);
    TestWorkspace first;
    // A clean run first, so the server holds a published site and an unwanted upload or removal
    // would show in its tree.
    ASSERT_EQ(RunUnattended(first.ws, site.project), kRunClean);
    const std::string whole = ReadWholeFile(site.project);
    // The cut falls inside the value of local=, which turns the path of the site into the path of
    // its parent: still a valid folder, so its existence alone would reveal nothing. All that
    // follows, [files] included, is lost as well.
    const std::string cut = whole.substr(0, whole.find("/site\r\n"));
    // Makes sure the text was found in local= and not in an earlier line, or the test would check
    // another kind of damage.
    ASSERT_TRUE(cut.ends_with("local=" + site.dir.path()));
    site.dir.writeFile("site.qvn", cut);
    const auto published = site.remoteTree();

    TestWorkspace dry;
    testing::internal::CaptureStderr();
    std::FILE* plan = std::tmpfile();
    EXPECT_EQ(RunDryRun(dry.ws, site.project, plan), kRunImpossible);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(dry.screen.messages.size(), 1u); // on standard error in the program
    EXPECT_NE(dry.screen.messages[0].text.find("damaged"), std::string::npos);
    EXPECT_EQ(std::ftell(plan), 0);
    std::fclose(plan);

    TestWorkspace tw;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunImpossible);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(tw.screen.messages.size(), 1u);
    EXPECT_NE(tw.screen.messages[0].text.find("damaged"), std::string::npos);
    EXPECT_EQ(site.remoteTree(), published);
    // The damaged file is not rewritten either, so what is left of it can still be looked at.
    EXPECT_EQ(ReadWholeFile(site.project), cut);
    EXPECT_TRUE(LinesStartingWith(tw.screen.logLines, "connect ").empty());
}

// A run killed after its upload and before its save: the project file still names none of the
// files it sent. Deleted locally, they must still go from the server at the next run.
TEST(UnattendedRunTest, WhatAKilledRunSentIsKnownToTheNextRun)
{
    CliSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot, site.login);
    site.writeProject(*server);
    const std::string unsaved = ReadWholeFile(site.project);
    {
        // Goes through the steps of a run by hand and leaves out the save. The order matters: the
        // project is read first, the scan marks what to send, and the journal is held before the
        // upload so that it can record each entry sent.
        TestWorkspace killed;
        killed.ws.settings.projectPath = site.project;
        ASSERT_TRUE(ReadProject(killed.ws));
        const ProjectLock lock(site.project);
        RunUpdateCommand(killed.ws);
        const HeldJournal journal(killed.ws);
        EXPECT_EQ(RunUploadCommand(killed.ws).failed(), 0);
    } // no save: the process is gone here
    // Both must hold for the case to be the right one: the project file knows nothing of the
    // upload, yet the site is on the server in full.
    ASSERT_EQ(ReadWholeFile(site.project), unsaved);
    ASSERT_EQ(site.remoteTree(), site.localTree());
    // The kill may cut the journal's last line; what is cut is left out, the rest counts.
    {
        // Opened for appending, so the whole lines stay and the half one follows them without a
        // line end, as a write cut off midway would leave it.
        std::FILE* journal = std::fopen(UploadJournalPath(site.project).c_str(), "a");
        std::fputs("0;0;5;1;2;AB;half a li", journal);
        std::fclose(journal);
    }

    // index.html stays, so the guard against an emptied folder is not tripped; the css folder
    // stays too, now empty.
    std::filesystem::remove_all(site.site + "/blog");
    std::filesystem::remove(site.site + "/css/site.css");
    TestWorkspace next;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunUnattended(next.ws, site.project), kRunClean);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ended before it could save"), std::string::npos);
    // Only the journal can have told this run of the blog folder and the style sheet. Without it
    // they would be unknown to the project and would stay on the server.
    EXPECT_EQ(site.remoteTree(), site.localTree()) << "what the killed run sent is removed";
    EXPECT_FALSE(FileExists(UploadJournalPath(site.project))) << "the save holds it now";
    const auto saved = SavedStatuses(site.project);
    // Entries of removed paths are dropped from the project, not kept with some status; the empty
    // css folder is still an entry.
    EXPECT_EQ(saved, (std::map<std::string, FileStatus>{{"css", FileStatus::Unchanged},
                                                        {"index.html", FileStatus::Unchanged}}));
}

// writeProject is not called, so there is no project file at this path. Looking for it must not
// create a lock file beside a project that does not exist.
TEST(UnattendedRunTest, MissingProjectCannotRunAndLeavesNoLockBehind)
{
    CliSite site;
    TestWorkspace tw;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunUnattended(tw.ws, site.project), kRunImpossible);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not exist"), std::string::npos);
    EXPECT_FALSE(FileExists(ProjectLockPath(site.project)));
}

} // namespace
} // namespace qvn::test
