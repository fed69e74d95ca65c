// Adopting a site that is on the server already, against real servers on 127.0.0.1: the listing of
// each (MLSD, LIST, SFTP), the comparison on one and several connections, and the first upload
// after it sending only what differs.
#include "publish/curl_sftp_session.h"
#include "publish/remote_compare.h"
#include "support/ssh_servers.h"
#include "upload_site.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

// The name selects the server in startServer() and also becomes the suffix of the test's name,
// where GoogleTest allows only letters, digits and underscores.
struct ComparePeer {
    std::string name;
    bool checksums; // the server computes CRC-32s, so same-size edits are found
};

// Holds the local site and the one server of the current peer. At most one of ftp and ssh is set,
// and maker() and upload() choose the protocol by whether ssh is null, so startServer() must have
// succeeded before either is called.
class AdoptSite : public testing::TestWithParam<ComparePeer> {
  protected:
    // Starts the server on the tree prepared so far; gives false (with skipped set) where it cannot run.
    bool startServer()
    {
        const std::string& peer = GetParam().name;
        std::string whyNot;
        if (peer == "sshd" || peer == "asyncssh") {
            ssh = peer == "sshd" ? SshServer::StartOpenSsh(site.serverRoot(), "", whyNot)
                                 : SshServer::StartAsyncssh(site.serverRoot(), {"qvn", RandomPassword(), ""});
            if (!ssh) {
                skipped = peer + " left out: " + whyNot;
                return false;
            }
            // The address and login come from the running server, because StartOpenSsh is given no
            // login and brings its own.
            site.ws.settings.server = ssh->address();
            site.ws.settings.user = ssh->login().user;
            site.ws.settings.password = ssh->login().password;
            site.ws.settings.transport = Transport::Sftp;
            return true;
        }
        if (peer == "pyftpdlib")
            ftp = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
        else if (peer == "vsftpd")
            ftp = FtpServer::StartVsftpd(site.serverRoot(), site.login, whyNot);
        else if (peer == "proftpd")
            ftp = FtpServer::StartProftpd(site.serverRoot(), site.login, nullptr, whyNot);
        else {
            // Any name not matched above ends up here, so a misspelt peer would run against the
            // scripted server. XCRC is what lets this peer compare contents.
            ScriptedFaults abilities;
            abilities.features = {"SIZE", "XCRC"};
            ftp = FtpServer::StartScripted(site.serverRoot(), site.login, abilities);
        }
        if (!ftp) {
            skipped = peer + " left out: " + whyNot;
            return false;
        }
        site.useServer(*ftp);
        return true;
    }

    // Returns a factory, so that the comparison can make a session for each connection it opens.
    // The SFTP one reads ssh through this when it is called, so the fixture must outlive it; the
    // FTP one carries only its timeouts.
    TreeSessionMaker maker()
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

    std::vector<std::string> upload()
    {
        if (!ssh)
            return site.upload();
        // The upload gets a new session of its own, which needs the same known hosts file as those
        // from maker() to accept the server's key.
        SftpSecurity security;
        security.knownHostsFile = ssh->knownHostsFile();
        CurlSftpSession session(security, {std::chrono::seconds(5), std::chrono::seconds(5)});
        return site.uploadWith(session);
    }

    // The same file on both sides.
    void both(const std::string& name, const std::string& content)
    {
        site.write(name, content);
        site.dir.writeFile("server/" + name, content);
    }

    UploadSite site;
    // Declared after site, so the server is destroyed before the folder it serves.
    std::unique_ptr<FtpServer> ftp;
    std::unique_ptr<SshServer> ssh;
    std::string skipped;
};

TEST_P(AdoptSite, OnlyWhatDiffersIsMarkedAndNothingOfTheServersOwnIsRemoved)
{
    for (int i = 0; i < 30; ++i)
        both("pages/page" + std::to_string(i) + ".html", "<p>page " + std::to_string(i) + "</p>");
    both(".htaccess", "Options -Indexes\n");
    both("img/logo.gif", "GIF89a....");
    both("img/deep/er/icon.png", "PNG");
    both("edited-same-size.html", "<p>local</p>");
    // Overwrites the server's copy with other text of the same 12 bytes, so that only a checksum
    // can tell the two apart.
    site.dir.writeFile("server/edited-same-size.html", "<p>LOCAL</p>");
    both("edited-longer.html", "short");
    site.dir.writeFile("server/edited-longer.html", "the server's longer copy");
    site.write("not-yet-there.html", "new");
    site.write("new-folder/a.txt", "a");
    site.dir.writeFile("server/extra.html", "someone else's");
    site.dir.writeFile("server/stats/today.txt", "42");
    // Comes after the files are written, so the server starts on the complete tree.
    if (!startServer())
        GTEST_SKIP() << skipped;
    site.update();
    const std::map<std::string, std::string> serverBefore = site.remoteTree();

    // The expected lines follow the order of the report. Those for the server's own files stop
    // after the first comma, and "someone else's" makes the 14 bytes of extra.html.
    std::vector<std::string> expected = {
        "differs  edited-longer.html (5 bytes here, 24 bytes on the server)",
        "missing  new-folder",
        "missing  new-folder\\a.txt",
        "missing  not-yet-there.html",
        "server   extra.html (14 bytes, ",
        "server   stats (folder, ",
        "server   stats\\today.txt (2 bytes, ",
    };
    if (GetParam().checksums)
        expected.insert(expected.begin() + 1,
                        "differs  edited-same-size.html (same size, another CRC-32 on the server)");
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(std::to_string(connections) + " connections");
        site.ws.settings.connections = connections;
        const SessionResult<ServerComparison> comparison = CompareProjectWithServer(site.ws, maker());
        ASSERT_TRUE(comparison) << comparison.error().reply.value_or("(no reply)");
        EXPECT_EQ(comparison->bySize, !GetParam().checksums);
        EXPECT_EQ(comparison->connections, connections);
        std::vector<std::string> lines;
        // Drops the equal files and cuts the rest of a "server" line, so "server   extra.html (14
        // bytes, ..." is compared only up to and including the comma and space.
        for (const std::string& line : ComparisonLines(site.ws.table, *comparison))
            if (!line.starts_with("same "))
                lines.push_back(line.starts_with("server ") ? line.substr(0, line.find(", ") + 2) : line);
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(comparison->matches());
        // Applied only after the second round, so both comparisons start from the same project and
        // must give the same lines.
        if (connections == 4)
            ApplyComparison(site.ws, *comparison);
    }
    std::vector<std::string> marked;
    // lastIndex is itself a valid entry, hence the "<=".
    for (std::int32_t i = 0; i <= site.ws.table.lastIndex; ++i)
        if (const FileEntry& entry = site.ws.table.entries[static_cast<std::size_t>(i)];
            entry.status != FileStatus::Unchanged)
            marked.push_back(ListLine(entry));
    // extra.html and stats are missing here on purpose: what exists only on the server must not
    // become a marked entry of the project.
    std::vector<std::string> expectedMarks = {"-M edited-longer.html", "dM new-folder",
                                              "-M new-folder\\a.txt", "-M not-yet-there.html"};
    if (GetParam().checksums)
        expectedMarks.insert(expectedMarks.begin() + 1, "-M edited-same-size.html");
    EXPECT_EQ(marked, expectedMarks);
    EXPECT_EQ(site.remoteTree(), serverBefore) << "a comparison changes nothing on the server";

    // The first upload sends what differs and leaves the server's own files where they are.
    std::vector<std::string> sent;
    // "del" is matched without a space after it, so any line that begins with it is collected and
    // makes the comparison with expectedSent fail.
    for (const std::string& line : upload())
        if (line.starts_with("put ") || line.starts_with("mkdir ") || line.starts_with("del"))
            sent.push_back(line);
    std::vector<std::string> expectedSent = {"put   edited-longer.html (5.0 B)", "mkdir new-folder",
                                             "put   new-folder\\a.txt (1.0 B)",
                                             "put   not-yet-there.html (3.0 B)"};
    if (GetParam().checksums)
        expectedSent.insert(expectedSent.begin() + 1, "put   edited-same-size.html (12.0 B)");
    EXPECT_EQ(sent, expectedSent);
    // The server must end up with the whole local tree plus its own three entries, which the
    // upload may neither remove nor change.
    std::map<std::string, std::string> expectedServer = TreeContents(site.local(""));
    expectedServer["extra.html"] = "someone else's";
    expectedServer["stats/"] = "";
    expectedServer["stats/today.txt"] = "42";
    if (!GetParam().checksums)
        expectedServer["edited-same-size.html"] = "<p>LOCAL</p>"; // by size it counts as the same
    EXPECT_EQ(site.remoteTree(), expectedServer);
}

// Runs the test once for each peer. The checksums flag must agree with what the server really
// offers, because the expected lines, marks and uploads all depend on it.
INSTANTIATE_TEST_SUITE_P(Peers, AdoptSite,
                         testing::Values(ComparePeer{"pyftpdlib", false}, ComparePeer{"vsftpd", false},
                                         ComparePeer{"proftpd", true}, ComparePeer{"scripted_xcrc", true},
                                         ComparePeer{"sshd", false}, ComparePeer{"asyncssh", false}),
                         [](const testing::TestParamInfo<ComparePeer>& test) { return test.param.name; });

} // namespace
} // namespace qvn::test
