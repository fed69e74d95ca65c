// Servers configured as shared hosts configure them: proftpd with its digest module, pure-ftpd with
// a quota. What each of them refuses costs only the entry it is about, and the run says whose
// refusal it was.
#include "upload_site.h"

#include <algorithm>
#include <gtest/gtest.h>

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

bool SentAnyStartingWith(const std::vector<std::string>& commands, const std::string& prefix)
{
    return std::any_of(commands.begin(), commands.end(),
                       [&](const std::string& command) { return StartsWith(command, prefix); });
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

} // namespace
} // namespace qvn::test
