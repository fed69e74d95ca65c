// Server paths the project protects, against a real FTP server: what the web application and the
// host keep there survives every run, whatever the entries of the same names say.
#include "support/ftp_servers.h"
#include "upload_site.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

using Lines = std::vector<std::string>;

class ProtectedPaths : public testing::Test {
  protected:
    ProtectedPaths()
    {
        site.dir.writeFile("server/.htaccess", "# the host's own\nOptions -Indexes\n");
        site.dir.writeFile("server/uploads/visitor.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10));
        site.dir.writeFile("server/uploads/2026/form.txt", "sent by a visitor\r\n");
        hostsOwn = site.remoteTree();
        site.write("index.html", "<html>home</html>");
        site.write(".htaccess", "# the site's draft\n");
        site.write("notes.bak", "old notes");
        site.ws.settings.protectPatterns = "/.htaccess /uploads/";
        server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
        site.useServer(*server);
    }

    // Update and upload; the log lines of the upload, with no error among them.
    Lines run()
    {
        site.update();
        const Lines log = site.upload();
        EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
            return line.starts_with("ERROR: ");
        })) << testing::PrintToString(log);
        return log;
    }

    // The server's own files are there as they were, and no command of the runs named them.
    void expectTheHostsOwnUntouched()
    {
        const auto tree = site.remoteTree();
        for (const auto& [name, content] : hostsOwn) {
            const auto found = tree.find(name);
            ASSERT_NE(found, tree.end()) << name;
            EXPECT_EQ(found->second, content) << name;
        }
        for (const std::string& command : FileCommands(server->commands()))
            EXPECT_TRUE(command.find(".htaccess") == std::string::npos &&
                        command.find("uploads") == std::string::npos)
                << command;
    }

    static bool Has(const Lines& log, const std::string& line)
    {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    UploadSite site;
    std::map<std::string, std::string> hostsOwn;
    std::unique_ptr<FtpServer> server;
};

TEST_F(ProtectedPaths, SurviveRunAfterRunWhateverTheEntriesSay)
{
    // A local file of a protected name is not put over the server's.
    Lines log = run();
    EXPECT_TRUE(Has(log, "skip .htaccess (protected)")) << testing::PrintToString(log);
    EXPECT_EQ(site.remoteTree().at("notes.bak"), "old notes");
    expectTheHostsOwnUntouched();

    // Nor is a folder of one made, nor anything put into it.
    site.write("uploads/mine.jpg", "mine");
    log = run();
    EXPECT_TRUE(Has(log, "skip uploads (protected)"));
    EXPECT_TRUE(Has(log, "skip uploads\\mine.jpg (protected)"));
    expectTheHostsOwnUntouched();

    // Gone from the local folder, marked I, or excluded with the deleting of excluded paths on:
    // still never removed, and told in every run.
    std::filesystem::remove_all(site.local("uploads"));
    site.mark(".htaccess", FileStatus::Ignore);
    for (int again = 0; again < 2; ++again) {
        log = run();
        for (const char* kept :
             {"skip .htaccess (protected)", "skip uploads\\mine.jpg (protected)", "skip uploads (protected)"})
            EXPECT_TRUE(Has(log, kept)) << kept << " in " << testing::PrintToString(log);
        expectTheHostsOwnUntouched();
    }
    EXPECT_EQ(site.statusOf("uploads"), FileStatus::Remove) << "kept marked, as it is still not done";

    site.ws.settings.excludePatterns = "*.bak .htaccess";
    site.ws.settings.deleteExcluded = true;
    for (int again = 0; again < 2; ++again) {
        log = run();
        EXPECT_TRUE(Has(log, "skip .htaccess (protected)")) << testing::PrintToString(log);
        expectTheHostsOwnUntouched();
    }
    EXPECT_EQ(site.remoteTree().count("notes.bak"), 0u) << "what is not protected goes as the setting says";
    EXPECT_EQ(site.remoteTree().at("index.html"), "<html>home</html>");
}

} // namespace
} // namespace qvn::test
