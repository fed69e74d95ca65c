// Servers configured as shared hosts configure them: proftpd with its digest module, pure-ftpd with
// a quota. What each of them refuses costs only the entry it is about, and the run says whose
// refusal it was.
#include "upload_site.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;

Lines ErrorLines(const Lines& log)
{
    Lines errors;
    std::copy_if(log.begin(), log.end(), std::back_inserter(errors),
                 [](const std::string& line) { return StartsWith(line, "ERROR: "); });
    return errors;
}

Lines NoteLines(const Lines& log)
{
    Lines notes;
    std::copy_if(log.begin(), log.end(), std::back_inserter(notes),
                 [](const std::string& line) { return StartsWith(line, "note: "); });
    return notes;
}

bool SentAnyStartingWith(const std::vector<std::string>& commands, const std::string& prefix)
{
    return std::any_of(commands.begin(), commands.end(),
                       [&](const std::string& command) { return StartsWith(command, prefix); });
}

// A session over TLS that checks the server against the tests' own authority.
std::unique_ptr<CurlFtpSession> VerifiedTlsSession()
{
    FtpSecurity security;
    security.tls = FtpSecurity::Tls::Explicit;
    security.authorityFile = SharedTestCertificates().caFile();
    return std::make_unique<CurlFtpSession>(FtpTimeouts{std::chrono::seconds(5), std::chrono::seconds(5)},
                                            security);
}

// proftpd offers XCRC and HASH; its XCRC reads a name with blanks as more arguments and refuses an
// empty file. Checked by CRC, every kind of name arrives, in one run, and the next has nothing to do.
TEST(HostedProftpd, ChecksumVerificationConvergesWithBlanksAndEmptyFiles)
{
    UploadSite site;
    site.ws.settings.verify = ProjectSettings::Verification::Checksum;
    site.ws.settings.temporaryNames = true;
    site.write("team page.html", "<p>team</p>");
    site.write("empty.txt", "");
    site.write("index.html", "<p>home</p>");
    site.write("sub dir/two  blanks.css", "p { }");
    site.write("sub dir/trailing .js", "x();");
    site.write("sub dir/nothing", "");
    site.update();
    std::string whyNot;
    const auto server = FtpServer::StartProftpd(site.serverRoot(), site.login, nullptr, whyNot);
    if (!server)
        GTEST_SKIP() << "proftpd left out: " << whyNot;
    site.useServer(*server);

    const Lines first = site.upload();
    EXPECT_EQ(ErrorLines(first), Lines{}) << testing::PrintToString(first);
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
    const auto commands = server->commands();
    EXPECT_TRUE(SentAnyStartingWith(commands, "HASH ")) << testing::PrintToString(commands);
    EXPECT_FALSE(SentAnyStartingWith(commands, "XCRC ")) << testing::PrintToString(commands);

    site.update();
    const Lines second = site.upload();
    EXPECT_EQ(ErrorLines(second), Lines{});
    EXPECT_FALSE(std::any_of(second.begin(), second.end(), [](const std::string& line) {
        return StartsWith(line, "put   ");
    })) << testing::PrintToString(second);
}

// A host that limits the checksum commands FEAT offers: proftpd refusing HASH still answers XCRC,
// which takes a name with blanks or quotes in quotes; refusing both, the size checks every file.
// A server whose XCRC cannot read quoted names (the scripted one) checks those names by size.
// Each run ends without an ERROR line, at most one note says what the server refused, and the
// next run has nothing to do.
TEST(HostedServers, RefusedChecksumsFallBackWithoutFailingAFile)
{
    struct Case {
        const char* name;
        std::string proftpdLimits; // empty: the scripted server offering only XCRC
        Lines notesSay;            // what each note of the first run says, in order
        // The start of a command line the server logged (proftpd logs arguments as it read them).
        const char* checksumSent;
    };
    const std::string blanks = "does not compute a CRC-32 of a name with blanks or quotes";
    const std::string none = "offers a CRC-32 but refuses to compute one";
    for (const Case& c : {Case{"proftpd refusing HASH",
                               "<Limit HASH>\nDenyAll\n</Limit>\n",
                               {},
                               "XCRC .team page.html.qvn-part"},
                          Case{"proftpd refusing HASH and XCRC",
                               "<Limit HASH XCRC>\nDenyAll\n</Limit>\n",
                               {blanks, none},
                               "XCRC "},
                          Case{"XCRC only, quoted names unknown", "", {blanks}, "XCRC \""}}) {
        SCOPED_TRACE(c.name);
        UploadSite site;
        site.ws.settings.verify = ProjectSettings::Verification::Checksum;
        site.ws.settings.temporaryNames = true;
        site.write("team page.html", "<p>team</p>");
        site.write("index.html", "<p>home</p>");
        site.write("\"quoted\".txt", "q");
        site.write("sub dir/two  blanks.css", "p { }");
        site.write("sub dir/plain.js", "x();");
        site.write("empty.txt", "");
        site.update();
        std::string whyNot;
        std::unique_ptr<FtpServer> server;
        if (c.proftpdLimits.empty()) {
            ScriptedFaults faults;
            faults.features = {"SIZE", "XCRC"};
            server = FtpServer::StartScripted(site.serverRoot(), site.login, faults);
        } else {
            server = FtpServer::StartProftpd(site.serverRoot(), site.login, nullptr, whyNot, c.proftpdLimits);
            if (!server) {
                std::cout << "proftpd left out: " << whyNot << "\n";
                continue;
            }
        }
        site.useServer(*server);

        const Lines first = site.upload();
        EXPECT_EQ(ErrorLines(first), Lines{}) << testing::PrintToString(first);
        const Lines notes = NoteLines(first);
        ASSERT_EQ(notes.size(), c.notesSay.size()) << testing::PrintToString(first);
        for (std::size_t i = 0; i < notes.size(); ++i)
            EXPECT_NE(notes[i].find(c.notesSay[i]), std::string::npos) << notes[i];
        EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
        EXPECT_TRUE(SentAnyStartingWith(server->commands(), c.checksumSent))
            << testing::PrintToString(server->commands());

        site.write("index.html", "<p>home, again</p>");
        site.update();
        const Lines second = site.upload();
        EXPECT_EQ(ErrorLines(second), Lines{}) << testing::PrintToString(second);
        EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
        site.update();
        const Lines third = site.upload();
        EXPECT_FALSE(std::any_of(third.begin(), third.end(), [](const std::string& line) {
            return StartsWith(line, "put   ");
        })) << testing::PrintToString(third);
    }
}

// proftpd where the host bars renames: the files go up under their own names from the first
// refusal on, said once, and the old versions are replaced, in this run and the next.
TEST(HostedProftpd, RenamesBarredSendsFilesUnderTheirOwnNames)
{
    UploadSite site;
    site.ws.settings.temporaryNames = true;
    site.ws.settings.verify = ProjectSettings::Verification::Size;
    for (const char* name : {"index.html", "about.html", "css/site.css"})
        site.write(name, std::string("<first> ") + name);
    site.update();
    std::string whyNot;
    const auto server = FtpServer::StartProftpd(site.serverRoot(), site.login, nullptr, whyNot,
                                                "<Limit RNFR RNTO>\nDenyAll\n</Limit>\n");
    if (!server)
        GTEST_SKIP() << "proftpd left out: " << whyNot;
    site.useServer(*server);

    const Lines first = site.upload();
    EXPECT_EQ(ErrorLines(first), Lines{}) << testing::PrintToString(first);
    ASSERT_EQ(NoteLines(first).size(), 1u) << testing::PrintToString(first);
    EXPECT_NE(NoteLines(first)[0].find("refuses to rename"), std::string::npos) << NoteLines(first)[0];
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));

    site.write("index.html", "<second> index.html");
    site.update();
    const Lines second = site.upload();
    EXPECT_EQ(ErrorLines(second), Lines{}) << testing::PrintToString(second);
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
}

// pure-ftpd with a quota resets the data connection of a file that does not fit and says why on the
// control connection: that file fails with the server's words, and the files after it go up.
TEST(HostedPureFtpd, QuotaRefusalCostsOnlyTheFileThatDoesNotFit)
{
    UploadSite site;
    site.write("a.html", "<p>a</p>");
    site.write("big.bin", std::string(3 << 20, 'b'));
    site.write("z.html", "<p>z</p>");
    site.update();
    std::string whyNot;
    PureFtpdSetup setup;
    setup.quotaMegabytes = 1;
    const auto server = FtpServer::StartPureFtpd(site.serverRoot(), site.login, setup, whyNot);
    if (!server)
        GTEST_SKIP() << "pure-ftpd left out: " << whyNot;
    site.useServer(*server);

    const Lines log = site.upload();
    const Lines errors = ErrorLines(log);
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(log);
    EXPECT_TRUE(StartsWith(errors[0], "ERROR: 552 ")) << errors[0];
    EXPECT_NE(errors[0].find("big.bin"), std::string::npos) << errors[0];
    EXPECT_TRUE(errors[0].ends_with(" [wininet 12003]")) << errors[0];
    EXPECT_EQ(site.statusOf("big.bin"), FileStatus::Modified);
    EXPECT_EQ(site.statusOf("a.html"), FileStatus::Unchanged);
    EXPECT_EQ(site.statusOf("z.html"), FileStatus::Unchanged);
    Lines names;
    for (const auto& [name, content] : site.remoteTree())
        if (name != ".ftpquota") // the server's own count
            names.push_back(
                name + (content.size() < 100 ? " " + content : " (" + std::to_string(content.size()) + ")"));
    EXPECT_EQ(names, (Lines{"a.html <p>a</p>", "z.html <p>z</p>"}));
}

// The same host over TLS: libcurl may close the protected control connection before its 552 is
// read, so the refusal can look like a dropped line. With reconnects, as new projects have, the
// file that breaks every connection costs only itself, and the files after it go up all the same.
TEST(HostedPureFtpd, QuotaOverTlsCostsOnlyTheFileThatDoesNotFit)
{
    UploadSite site;
    site.ws.settings.retries = 3;
    site.write("a.html", "<p>a</p>");
    site.write("big.bin", std::string(3 << 20, 'b'));
    site.write("z.html", "<p>z</p>");
    site.update();
    std::string whyNot;
    PureFtpdSetup setup;
    setup.quotaMegabytes = 1;
    setup.tls = &SharedTestCertificates().server();
    const auto server = FtpServer::StartPureFtpd(site.serverRoot(), site.login, setup, whyNot);
    if (!server)
        GTEST_SKIP() << "pure-ftpd left out: " << whyNot;
    site.useServer(*server);
    const std::unique_ptr<CurlFtpSession> session = VerifiedTlsSession();

    const Lines log = site.uploadWith(*session);
    EXPECT_EQ(ErrorLines(log).size(), 1u) << testing::PrintToString(log);
    EXPECT_EQ(site.statusOf("big.bin"), FileStatus::Modified);
    EXPECT_EQ(site.statusOf("a.html"), FileStatus::Unchanged);
    EXPECT_EQ(site.statusOf("z.html"), FileStatus::Unchanged);
    EXPECT_EQ(ReadWholeFile(site.serverRoot() + "/z.html"), "<p>z</p>");
}

// pure-ftpd barring dot files refuses every hidden temporary name: the run takes temporary names
// without the leading dot from then on, says so once, and every file arrives and replaces its old
// version, with no temporary left, in this run and the next.
TEST(HostedPureFtpd, DotFilesBarredTakesTemporaryNamesWithoutTheDot)
{
    UploadSite site;
    site.ws.settings.temporaryNames = true;
    site.ws.settings.verify = ProjectSettings::Verification::Size;
    site.ws.settings.connections = 2;
    for (const char* name : {"index.html", "about.html", "css/site.css", "css/print.css", "img/logo.svg"})
        site.write(name, std::string("<first> ") + name);
    site.update();
    std::string whyNot;
    PureFtpdSetup setup;
    setup.prohibitDotFiles = true;
    const auto server = FtpServer::StartPureFtpd(site.serverRoot(), site.login, setup, whyNot);
    if (!server)
        GTEST_SKIP() << "pure-ftpd left out: " << whyNot;
    site.useServer(*server);

    const Lines first = site.upload();
    EXPECT_EQ(ErrorLines(first), Lines{}) << testing::PrintToString(first);
    const Lines notes = NoteLines(first);
    ASSERT_EQ(notes.size(), 1u) << testing::PrintToString(first);
    EXPECT_NE(notes[0].find("553 "), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("without the leading dot"), std::string::npos) << notes[0];
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));

    for (const char* name : {"index.html", "css/site.css"})
        site.write(name, std::string("<second> ") + name);
    site.update();
    const Lines second = site.upload();
    EXPECT_EQ(ErrorLines(second), Lines{}) << testing::PrintToString(second);
    EXPECT_LE(NoteLines(second).size(), 1u) << testing::PrintToString(second);
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
    EXPECT_EQ(site.statusOf("index.html"), FileStatus::Unchanged);
}

// The same host over TLS and with dot files barred, as the tests of those settings meet it: a site
// without such names goes up whole over a verified channel.
TEST(HostedPureFtpd, TlsWithDotFilesBarredTakesAPlainSite)
{
    UploadSite site;
    site.ws.settings.verify = ProjectSettings::Verification::Size;
    site.write("index.html", "<p>home</p>");
    site.write("css/site.css", "p { }");
    site.update();
    std::string whyNot;
    PureFtpdSetup setup;
    setup.prohibitDotFiles = true;
    setup.tls = &SharedTestCertificates().server();
    const auto server = FtpServer::StartPureFtpd(site.serverRoot(), site.login, setup, whyNot);
    if (!server)
        GTEST_SKIP() << "pure-ftpd left out: " << whyNot;
    site.useServer(*server);
    const std::unique_ptr<CurlFtpSession> session = VerifiedTlsSession();
    const Lines log = site.uploadWith(*session);
    EXPECT_EQ(ErrorLines(log), Lines{}) << testing::PrintToString(log);
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
}

} // namespace
} // namespace qvn::test
