// After any one fault of the network or the server, the next run ends without an ERROR line and
// leaves the server's folder equal to the local one, byte for byte, with no temporary left.
#include "upload_site.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;

// An empty log counts as free of errors, so the last upload of each case also compares the two
// folders.
bool HasErrorLine(const Lines& log)
{
    return std::any_of(log.begin(), log.end(),
                       [](const std::string& line) { return StartsWith(line, "ERROR: "); });
}

// The project saved and read back, as the next run of the program finds it.
void SaveAndReopen(UploadSite& site)
{
    // The write must come first, because the read takes the project from what was just saved.
    // ASSERT_TRUE needs a function that returns void, and it leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(WriteProject(site.ws));
    ASSERT_TRUE(ReadProject(site.ws));
}

// One row of the table: a fault, the project settings it is tried with and the features the server
// announces. Settings and features hold for all runs of the row, so the fault is the only
// difference between the servers.
struct ConvergeCase {
    std::string name;
    ScriptedFaults faults; // of the run with the fault; the runs before and after have none
    bool temporaryNames = false;
    ProjectSettings::Verification verify = ProjectSettings::Verification::Off;
    std::vector<std::string> features;
    // Compared for equality after the faulty run, so false demands a run without an ERROR line and
    // does not merely allow one.
    bool faultLogsAnError = true;
};

// Lets a row leave out the trailing values it does not care about. The braces below fill the
// struct by position, so their order must follow the order of its members.
ConvergeCase Case(std::string name, ScriptedFaults faults, bool temporaryNames = false,
                  ProjectSettings::Verification verify = ProjectSettings::Verification::Off,
                  std::vector<std::string> features = {}, bool faultLogsAnError = true)
{
    return {std::move(name), std::move(faults),   temporaryNames,
            verify,          std::move(features), faultLogsAnError};
}

std::vector<ConvergeCase> ConvergeCases()
{
    std::vector<ConvergeCase> cases;
    const auto dropped = [](const std::string& line) {
        ScriptedFaults faults;
        faults.dropReplyOf = {line};
        return faults;
    };
    // These commands follow from the changes the test makes between its first two runs: old.txt
    // and gone/ vanish, new/d.txt appears, a.txt is rewritten. A line that is never sent would
    // cause no fault and no ERROR line, and its row would fail for that.
    for (const std::string line :
         {"DELE old.txt", "DELE gone/c.txt", "RMD gone", "MKD new", "STOR new/d.txt", "STOR a.txt"})
        cases.push_back(Case("no reply to " + line, dropped(line)));
    // With temporary names a changed file takes two steps, a STOR under the hidden name and an
    // RNTO to the live one, and each loses its reply in a row of its own.
    for (const std::string line : {"DELE gone/c.txt", "MKD new", "STOR .a.txt.qvn-part", "RNTO a.txt"})
        cases.push_back(Case("no reply to " + line + ", temporary names", dropped(line), true,
                             ProjectSettings::Verification::Off, {"MLST", "SIZE"}));
    ScriptedFaults shortA;
    // The second version of a.txt has 22 bytes, of which the server keeps "sec" and still reports
    // success. Only the comparison of sizes, 3 against 22, can reveal it.
    shortA.shortStore["STOR a.txt"] = 3;
    cases.push_back(Case("226 after keeping 3 bytes, sizes compared", shortA, false,
                         ProjectSettings::Verification::Size, {"SIZE"}));
    ScriptedFaults shortTemporary;
    // Keyed by the hidden name, because that is what STOR names when temporary names are on. Both
    // checksum rows below use this fault and differ in the command the server offers for the
    // checksum.
    shortTemporary.shortStore["STOR .a.txt.qvn-part"] = 3;
    cases.push_back(Case("226 after keeping 3 bytes, XCRC compared", shortTemporary, true,
                         ProjectSettings::Verification::Checksum, {"XCRC"}));
    cases.push_back(Case("226 after keeping 3 bytes, HASH compared", shortTemporary, true,
                         ProjectSettings::Verification::Checksum, {"HASH", "MLST"}));
    ScriptedFaults cut;
    // Takes the bare file name, unlike the faults above, which are keyed by the whole command
    // line.
    cut.dropDuringStore = ".a.txt.qvn-part";
    cases.push_back(Case("connection cut during a put, temporary names", cut, true));
    ScriptedFaults noOverwrite;
    noOverwrite.refuseRenameOntoExisting = true;
    // The closing false means that the refused rename has to be overcome within the same run,
    // without an ERROR line.
    cases.push_back(Case("server that will not rename over a file", noOverwrite, true,
                         ProjectSettings::Verification::Off, {}, false));
    return cases;
}

TEST(ConvergingRuns, NextRunAfterAnyOneFaultLeavesTheServerEqualToTheLocalFolder)
{
    // Each row gets a fresh site, so nothing a fault leaves behind reaches the next row.
    for (const ConvergeCase& c : ConvergeCases()) {
        SCOPED_TRACE(c.name);
        UploadSite site;
        site.ws.settings.temporaryNames = c.temporaryNames;
        site.ws.settings.verify = c.verify;
        site.write("a.txt", "first version");
        site.write("old.txt", "old");
        site.write("gone/c.txt", "c");
        site.write("keep/b.txt", "b");
        ScriptedFaults clean;
        clean.features = c.features;
        site.update();
        {
            // The server lives only in this block and is gone before the next one starts on the
            // same folder. What passes from run to run is therefore the folder's content and the
            // saved project.
            const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, clean);
            site.useServer(*server);
            // Without a good first upload the faulty run would prove nothing, so a failure here
            // ends the whole test.
            ASSERT_FALSE(HasErrorLine(site.upload()));
        }
        SaveAndReopen(site);
        // One change of each kind: a file removed, a folder removed with its content, a file in a
        // new folder and a file rewritten. keep/b.txt stays untouched, and the final comparison
        // shows that it survived.
        std::filesystem::remove(site.local("old.txt"));
        std::filesystem::remove_all(site.local("gone"));
        site.write("new/d.txt", "d");
        site.write("a.txt", "second, longer version");
        site.update();

        ScriptedFaults faulty = c.faults;
        faulty.features = c.features;
        {
            const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faulty);
            site.useServer(*server);
            EXPECT_EQ(HasErrorLine(site.upload()), c.faultLogsAnError);
            const auto onServer = site.remoteTree();
            // The live name may be missing after the fault, and at() would throw then. Without
            // temporary names a cut a.txt is tolerated here, and the next run has to mend it.
            if (c.temporaryNames && onServer.contains("a.txt")) {
                EXPECT_NE(onServer.at("a.txt"), "sec") << "never a cut file under the live name";
            }
        }
        SaveAndReopen(site);

        site.update();
        const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, clean);
        site.useServer(*server);
        const Lines log = site.upload();
        EXPECT_FALSE(HasErrorLine(log)) << testing::PrintToString(log);
        // Compares whole trees, so a leftover temporary fails the test as an extra entry, just as
        // a missing or cut file does.
        EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
    }
}

TEST(ConvergingRuns, FreshProjectForASiteAlreadyOnTheServerPublishesInOneRun)
{
    for (const std::vector<std::string>& features : {std::vector<std::string>{}, {"MLST"}, {"SIZE"}}) {
        SCOPED_TRACE(testing::PrintToString(features));
        UploadSite site;
        for (const std::string name : {"css/site.css", "img/logo/big.gif", "index.html"}) {
            site.write(name, "new " + name);
            // Written straight into the server's folder, so the project has no record that these
            // files and their folders already exist there.
            site.dir.writeFile("server/" + name, "old " + name);
        }
        site.update();
        ScriptedFaults faults;
        faults.features = features;
        const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
        site.useServer(*server);
        const Lines log = site.upload();
        EXPECT_FALSE(HasErrorLine(log)) << testing::PrintToString(log);
        EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
    }
}

TEST(ConvergingRuns, VanishedFileAndRefusedNameCostOnlyTheirOwnEntries)
{
    UploadSite site;
    site.write("a.txt", "a");
    site.write("gone.txt", "soon gone");
    site.write(std::string(200, 'n') + ".txt", "long");
    site.write("z.txt", "z");
    site.update();
    // Removed after the update, so the project still counts the file among those to send when the
    // upload starts.
    std::filesystem::remove(site.local("gone.txt"));
    ScriptedFaults faults;
    faults.replies["STOR " + std::string(200, 'n') + ".txt"] = "500 Command too long";
    const auto server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
    site.useServer(*server);
    const Lines log = site.upload();
    // Exactly two: one for the vanished file and one for the refused name. More would mean that a
    // failure spread to other entries.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& l) { return StartsWith(l, "ERROR: "); }),
        2)
        << testing::PrintToString(log);
    EXPECT_EQ(site.remoteTree(), (std::map<std::string, std::string>{{"a.txt", "a"}, {"z.txt", "z"}}));
    // The file that was not sent keeps its status, while z.txt, which sorts after both failures,
    // is recorded as uploaded.
    EXPECT_EQ(site.statusOf("gone.txt"), FileStatus::Modified);
    EXPECT_EQ(site.statusOf("z.txt"), FileStatus::Unchanged);
}

// The server's processes: the one the test started and every one it forked for a session.
void KillServerProcesses(pid_t root)
{
    std::vector<pid_t> doomed = {root};
    // The list grows while it is walked: each pass appends the children of one process, and later
    // passes find theirs in turn. An index is used because push_back may invalidate iterators.
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            // Only the folders in /proc whose names are all digits belong to processes.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            // The process name stands in parentheses and may itself hold spaces or parentheses, so
            // the last one counts. From "42 (a) b) S 7" the text after it gives state S and parent
            // 7. A process that has ended meanwhile yields no text and is passed over.
            const auto close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(text.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == doomed[i])
                doomed.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    // Killing waits until the list is complete, because the children of a dead process get another
    // parent and could no longer be found through it.
    for (const pid_t pid : doomed)
        kill(pid, SIGKILL);
}

class CutDuringPut : public testing::TestWithParam<std::string> {
  protected:
    std::unique_ptr<FtpServer> start()
    {
        std::string whyNot;
        std::unique_ptr<FtpServer> server;
        if (GetParam() == "pyftpdlib")
            server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
        else if (GetParam() == "vsftpd")
            server = FtpServer::StartVsftpd(site.serverRoot(), site.login, whyNot);
        else
            server = FtpServer::StartProftpd(site.serverRoot(), site.login, nullptr, whyNot);
        // GTEST_SKIP returns from a void function only, so the reason is kept here for the test to
        // report.
        if (!server)
            skipped = GetParam() + " left out: " + whyNot;
        return server;
    }

    UploadSite site;
    std::string skipped;
};

TEST_P(CutDuringPut, OldBytesStayLiveAndTheNextRunLeavesNoTemporary)
{
    site.ws.settings.temporaryNames = true;
    site.write("page.html", "the old page");
    site.update();
    {
        const auto server = start();
        if (!server)
            GTEST_SKIP() << skipped;
        site.useServer(*server);
        ASSERT_FALSE(HasErrorLine(site.upload()));
    }
    // Sent at a capped rate, so that the put is still on its way when the kill lands, however
    // busy the machine.
    site.write("page.html", std::string(8 << 20, 'n'));
    site.update();
    // 8 MiB at 2048 KiB a second take about four seconds, which leaves time for the kill.
    site.ws.settings.rateKiB = 2048;
    {
        const auto server = start();
        ASSERT_TRUE(server) << skipped;
        site.useServer(*server);
        bool cut = false;
        site.tw.screen.onStatusText = [&](const std::string& text) {
            // Called while upload() runs. The flag limits the kill to the first progress text.
            if (!cut && text.find(" / ") != std::string::npos) { // bytes on their way
                cut = true;
                KillServerProcesses(server->pid());
            }
        };
        EXPECT_TRUE(HasErrorLine(site.upload()));
        // The callback refers to locals of this block and must not outlive them.
        site.tw.screen.onStatusText = nullptr;
        // If no progress text came, nothing was killed and the checks below would say nothing
        // about a cut.
        ASSERT_TRUE(cut);
        EXPECT_EQ(ReadWholeFile(site.serverRoot() + "/page.html"), "the old page");
        EXPECT_TRUE(std::filesystem::exists(site.serverRoot() + "/.page.html.qvn-part"))
            << "the cut leaves a temporary for the next run to clean up";
    }
    site.ws.settings.rateKiB = 0;
    SaveAndReopen(site);
    site.update();
    const auto server = start();
    ASSERT_TRUE(server) << skipped;
    site.useServer(*server);
    EXPECT_FALSE(HasErrorLine(site.upload()));
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
}

// start() takes any name other than the first two for ProFTPD, so a new server needs a branch
// there as well.
INSTANTIATE_TEST_SUITE_P(Servers, CutDuringPut, testing::Values("pyftpdlib", "vsftpd", "proftpd"));

} // namespace
} // namespace qvn::test
