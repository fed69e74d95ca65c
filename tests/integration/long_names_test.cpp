// Names as long as the server's file system allows go up under temporary names too: a temporary
// that would be longer than 255 bytes is shortened, stays apart from its neighbours' and is found
// again by the next run.
#include "publish/upload_steps.h"
#include "upload_site.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;

bool HasLineStarting(const Lines& log, const std::string& prefix)
{
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return StartsWith(line, prefix); });
}

class LongNames : public testing::TestWithParam<std::string> {
  protected:
    void startServer()
    {
        std::string whyNot;
        if (GetParam() == "vsftpd")
            server = FtpServer::StartVsftpd(site.serverRoot(), site.login, whyNot);
        else if (GetParam() == "pure-ftpd")
            server = FtpServer::StartPureFtpd(site.serverRoot(), site.login, {}, whyNot);
        else
            server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
        if (!server)
            GTEST_SKIP() << GetParam() << " left out: " << whyNot;
        site.useServer(*server);
    }

    UploadSite site;
    std::unique_ptr<FtpServer> server;
};

// 251 and 255 bytes, two that differ only at their end, and one of two-byte letters: each goes
// up, is replaced and is removed with temporary names on, as with them off.
TEST_P(LongNames, NamesNearTheLimitGoUpAndAreReplacedUnderTemporaryNames)
{
    const std::string shared(240, 'n');
    const std::string letters = [] {
        std::string text;
        while (text.size() < 250)
            text += "\xc3\xa9"; // é
        return text + ".html";
    }();
    const Lines names = {shared + "-first.html", shared + "-other.html", std::string(255, 'm'),
                         "deep/" + letters};
    site.ws.settings.temporaryNames = true;
    site.ws.settings.verify = ProjectSettings::Verification::Size;
    site.ws.settings.connections = 2;
    for (const std::string& name : names)
        site.write(name, "<first> " + name.substr(name.size() - 11));
    site.update();
    startServer();
    if (IsSkipped())
        return;

    const Lines first = site.upload();
    EXPECT_FALSE(HasLineStarting(first, "ERROR: ")) << testing::PrintToString(first);
    EXPECT_FALSE(HasLineStarting(first, "note: ")) << testing::PrintToString(first);
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));

    for (const std::string& name : names)
        site.write(name, "<second, longer> " + name.substr(name.size() - 11));
    site.update();
    const Lines second = site.upload();
    EXPECT_FALSE(HasLineStarting(second, "ERROR: ")) << testing::PrintToString(second);
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
    const auto commands = server->commands();
    if (!commands.empty()) { // pure-ftpd keeps no log of them
        EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [&](const std::string& command) {
            return StartsWith(command, "STOR ." + shared.substr(0, 200));
        })) << testing::PrintToString(commands);
    }

    // A run killed during a put left a shortened temporary; the removal takes it along.
    const std::string leftover = TemporaryName(names[0], '/', TemporaryForm::Hidden);
    ASSERT_LE(leftover.size(), 255u);
    site.dir.writeFile("server/" + leftover, "<cut>");
    std::filesystem::remove(site.local(names[0]));
    site.update();
    const Lines third = site.upload();
    EXPECT_FALSE(HasLineStarting(third, "ERROR: ")) << testing::PrintToString(third);
    EXPECT_EQ(site.remoteTree(), TreeContents(site.local("")));
}

INSTANTIATE_TEST_SUITE_P(Servers, LongNames, testing::Values("pyftpdlib", "vsftpd", "pure-ftpd"),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace qvn::test
