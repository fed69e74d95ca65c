// The FTP password may be stored in the project file (protected) and nowhere else.
#include "upload_site.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

// Searches what two uploads leave behind for the plain password, one with a login the server
// accepts and one with a login it refuses. The runs come first, with standard output and error
// captured; then the screen's texts, the captured output, the servers' own files and the files
// below the site's folder are searched.
void ExpectNotIn(const std::vector<std::string>& texts, const std::string& password, const char* where)
{
    for (const auto& text : texts)
        EXPECT_EQ(text.find(password), std::string::npos) << where << ": " << text;
}

TEST(PasswordSecrecy, OnlyTheProjectFileHoldsThePasswordAndOnlyProtected)
{
    UploadSite site;
    site.write("index.html", "home");
    site.write("img/logo.gif", "gif");
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
    const auto refusing = FtpServer::StartScripted(site.dir.makeFolder("other-server"), {"qvn", "other"}, {});

    // The capture starts before the first run and ends after the project is written, so what the
    // failed login or the saving prints is searched too.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    site.useServer(*server);
    site.update();
    site.upload();
    site.write("index.html", "home, changed");
    site.update();
    site.useServer(*refusing); // a failed login is logged with the server's reply
    site.upload();
    ASSERT_TRUE(WriteProject(site.ws));
    const std::string standardOutput = testing::internal::GetCapturedStdout();
    const std::string standardError = testing::internal::GetCapturedStderr();

    const std::string& password = site.login.password;
    // An empty log would pass the searches below, so a least number of lines proves that the runs
    // did log something.
    ASSERT_GE(site.tw.screen.logLines.size(), 8u);
    ExpectNotIn(site.tw.screen.logLines, password, "log line");
    ExpectNotIn(site.tw.screen.statusTexts, password, "status text");
    ExpectNotIn(site.tw.screen.lines, password, "list line");
    ExpectNotIn({standardOutput, standardError}, password, "standard output or error");
    for (const auto& message : site.tw.screen.messages)
        EXPECT_EQ(message.text.find(password), std::string::npos) << message.text;

    std::vector<std::string> files = server->ownFiles();
    const auto refusingFiles = refusing->ownFiles();
    files.insert(files.end(), refusingFiles.begin(), refusingFiles.end());
    for (const auto& item : std::filesystem::recursive_directory_iterator(site.dir.path()))
        if (item.is_regular_file())
            files.push_back(item.path().string());
    ASSERT_GE(files.size(), 6u);
    for (const auto& file : files) {
        const std::string content = ReadWholeFile(file);
        EXPECT_EQ(content.find(password), std::string::npos) << file;
        // Finding no plain password would also fit a project that dropped it; the marker shows
        // that a protected form was written.
        if (file == site.ws.settings.projectPath) {
            EXPECT_NE(content.find("qvn1:"), std::string::npos) << "the project keeps it protected";
        }
    }
}

} // namespace
} // namespace qvn::test
