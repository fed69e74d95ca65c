// What a session can set on the server after a put: the modes of files and folders (SITE CHMOD,
// setstat) and a file's last-write time (MFMT, vsftpd's MDTM with a time, setstat), against each
// server the tests run; and a server that refuses says so on a connection that goes on.
#include "publish/curl_ftp_session.h"
#include "publish/curl_sftp_session.h"
#include "support/ftp_servers.h"
#include "support/ssh_servers.h"
#include "support/temp_dir.h"
#include "upload_site.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <sys/time.h>

namespace qvn::test {
namespace {

constexpr FtpTimeouts kShort{std::chrono::seconds(5), std::chrono::seconds(5)};
// Lies far in the past, so a file that merely kept the time of its upload cannot pass by chance.
constexpr std::int64_t kWritten = 1234567890; // 2009-02-13 23:31:30 UTC

struct ServedFile {
    std::uint32_t mode = 0;
    std::int64_t writeTime = 0;
};

// Reads the file's state from disk, not through the server. If stat fails, the test is marked as
// failed and the zeroed struct gives mode 0 and time 0.
ServedFile Stat(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask removes the file type and keeps the permission bits with setuid, setgid and sticky:
    // 0100604 for a regular file becomes 0604.
    return {static_cast<std::uint32_t>(info.st_mode & 07777), static_cast<std::int64_t>(info.st_mtime)};
}

// Puts a page and makes a folder, then gives each a mode no umask makes and the page an old time.
void SetModesAndTime(RemoteSession& session, const TempDir& dir, const std::string& served)
{
    // The space in the name is deliberate: it has to survive in the commands that set the mode and
    // the time as well as in the upload.
    const std::string page = dir.writeFile("site/page one.html", "<p>one</p>");
    ASSERT_TRUE(session.putFile(page, "page one.html", [](std::int64_t, std::int64_t) { return true; }));
    ASSERT_TRUE(session.createDirectory("img"));
    const SessionResult<> fileMode = session.setMode("page one.html", 0604);
    // The message after << is evaluated only when the check fails, so error() is not called on a
    // result that succeeded.
    EXPECT_TRUE(fileMode) << fileMode.error().reply.value_or("");
    const SessionResult<> folderMode = session.setMode("img", 0715);
    EXPECT_TRUE(folderMode) << folderMode.error().reply.value_or("");
    // Ends only this helper on failure, which is why it returns void; the calling test carries on
    // with its next server.
    ASSERT_TRUE(session.offersModifiedTime());
    const SessionResult<> time = session.setModifiedTime("page one.html", kWritten);
    EXPECT_TRUE(time) << time.error().reply.value_or("");
    // The replies above say only that the server agreed; these checks show that the file and
    // folder really changed.
    EXPECT_EQ(Stat(served + "/page one.html").mode, 0604u);
    EXPECT_EQ(Stat(served + "/page one.html").writeTime, kWritten);
    EXPECT_EQ(Stat(served + "/img").mode, 0715u);
}

TEST(ServerModesAndTimes, FtpServersSetWhatTheyAreAsked)
{
    using Start =
        std::function<std::unique_ptr<FtpServer>(const std::string&, const FtpLogin&, std::string&)>;
    // The start functions take different parameters, so lambdas bring them to one signature. The
    // one for pyftpdlib leaves whyNot untouched.
    const std::pair<const char*, Start> servers[] = {
        {"pyftpdlib", [](const std::string& root, const FtpLogin& login,
                         std::string&) { return FtpServer::StartPyftpdlib(root, login); }},
        {"vsftpd", &FtpServer::StartVsftpd},
        {"proftpd",
         [](const std::string& root, const FtpLogin& login, std::string& whyNot) {
             return FtpServer::StartProftpd(root, login, nullptr, whyNot);
         }},
    };
    for (const auto& [name, start] : servers) {
        SCOPED_TRACE(name);
        // A new folder for each server, since the img made by the last one would otherwise be in
        // the way. It is declared before the server and so outlives it.
        TempDir dir;
        const FtpLogin login{"qvn", RandomPassword()};
        std::string whyNot;
        const auto server = start(dir.makeFolder("server"), login, whyNot);
        if (!server) {
            std::cout << name << " left out: " << whyNot << "\n";
            // Goes on to the next server, whereas GTEST_SKIP would return from the test and leave
            // the remaining ones untried.
            continue;
        }
        CurlFtpSession session(kShort);
        // The && makes connect() run only after open() has succeeded.
        ASSERT_TRUE(session.open() && session.connect(server->address(), login.user, login.password));
        SetModesAndTime(session, dir, dir.file("server"));
    }
}

TEST(ServerModesAndTimes, SftpServersSetWhatTheyAreAsked)
{
    TempDir dir;
    const SshKeyPair clientKey = MakeSshKeyPair(dir, "client_ed25519");
    for (const bool openssh : {true, false}) {
        SCOPED_TRACE(openssh ? "sshd" : "asyncssh");
        // Each server gets its own folder under the shared dir, so the second round does not find
        // the first one's files.
        const std::string served = dir.makeFolder(openssh ? "sshd" : "asyncssh");
        std::string whyNot;
        const std::unique_ptr<SshServer> server =
            openssh ? SshServer::StartOpenSsh(served, clientKey.publicKey, whyNot)
                    : SshServer::StartAsyncssh(served, {"qvn", RandomPassword(), clientKey.publicKey});
        if (!server) {
            std::cout << "sshd left out: " << whyNot << "\n";
            continue;
        }
        SftpSecurity security;
        security.knownHostsFile = server->knownHostsFile();
        security.privateKeyFile = clientKey.privateKeyFile;
        CurlSftpSession session(security, kShort);
        // The password is empty, so the login rests on the client key, whose public half was given
        // to both servers at the start.
        ASSERT_TRUE(session.open() && session.connect(server->address(), server->login().user, ""));
        SetModesAndTime(session, dir, served);
    }
}

// A site whose files the web server must read: files keep their local modes, folders get a fixed
// one, and each file keeps its local last-write time, whatever the server's umask and clock say.
void WriteSiteWithModesAndTimes(UploadSite& site)
{
    site.write("index.html", "<p>home</p>");
    site.write("img/logo.gif", "GIF89a");
    // Modes and time are set after the files are written, since writing would move the last-write
    // time again. The two files get different modes, so one mode used for both would be noticed.
    chmod(site.local("index.html").c_str(), 0604);
    chmod(site.local("img/logo.gif").c_str(), 0640);
    // utimes takes the access time first and the last-write time second, each as seconds and
    // microseconds.
    const timeval times[2] = {{kWritten, 0}, {kWritten, 0}};
    utimes(site.local("index.html").c_str(), times);
    site.ws.settings.temporaryNames = true;
    // With From::Local the modes expected later are the 0604 and 0640 set by chmod above, not the
    // 0 given here. The folder's 0751 comes from the setting itself.
    site.ws.settings.fileMode = {ModeRule::From::Local, 0};
    site.ws.settings.folderMode = {ModeRule::From::Fixed, 0751};
    site.ws.settings.keepTimes = true;
    site.update();
}

// Takes the log as an argument, so the upload has finished before the first check runs. A "note: "
// line fails the test as an error does, because the modes and times must be set without complaint.
void ExpectModesAndTimes(const std::string& served, const std::vector<std::string>& log)
{
    for (const std::string& line : log)
        EXPECT_FALSE(StartsWith(line, "ERROR: ") || StartsWith(line, "note: ")) << line;
    EXPECT_EQ(Stat(served + "/index.html").mode, 0604u);
    // Only index.html was given an old time, so it is the only file whose time can be compared
    // with a fixed value.
    EXPECT_EQ(Stat(served + "/index.html").writeTime, kWritten);
    EXPECT_EQ(Stat(served + "/img/logo.gif").mode, 0640u);
    EXPECT_EQ(Stat(served + "/img").mode, 0751u);
}

TEST(ServerModesAndTimes, AnUploadLeavesWhatTheProjectSaysOnFtpServers)
{
    using Start =
        std::function<std::unique_ptr<FtpServer>(const std::string&, const FtpLogin&, std::string&)>;
    const std::pair<const char*, Start> servers[] = {
        {"vsftpd", &FtpServer::StartVsftpd},
        {"proftpd",
         [](const std::string& root, const FtpLogin& login, std::string& whyNot) {
             return FtpServer::StartProftpd(root, login, nullptr, whyNot);
         }},
    };
    for (const auto& [name, start] : servers) {
        SCOPED_TRACE(name);
        UploadSite site;
        std::string whyNot;
        const auto server = start(site.serverRoot(), site.login, whyNot);
        if (!server) {
            std::cout << name << " left out: " << whyNot << "\n";
            continue;
        }
        site.useServer(*server);
        WriteSiteWithModesAndTimes(site);
        // The upload is an argument here and therefore runs before the files on the server are
        // examined.
        ExpectModesAndTimes(site.serverRoot(), site.upload());
    }
}

TEST(ServerModesAndTimes, AnUploadLeavesWhatTheProjectSaysOnSshd)
{
    UploadSite site;
    const SshKeyPair clientKey = MakeSshKeyPair(site.dir, "client_ed25519");
    std::string whyNot;
    const auto server = SshServer::StartOpenSsh(site.serverRoot(), clientKey.publicKey, whyNot);
    // There is only one server in this test, so skipping all of it is right here.
    if (!server)
        GTEST_SKIP() << "sshd left out: " << whyNot;
    site.ws.settings.server = server->address();
    site.ws.settings.user = server->login().user;
    // Left empty so that the upload has to log in with the private key given to the session below.
    site.ws.settings.password = "";
    site.ws.settings.transport = Transport::Sftp;
    WriteSiteWithModesAndTimes(site);
    SftpSecurity security;
    security.knownHostsFile = server->knownHostsFile();
    security.privateKeyFile = clientKey.privateKeyFile;
    CurlSftpSession session(security, kShort);
    ExpectModesAndTimes(site.serverRoot(), site.uploadWith(session));
}

// Many hosts refuse SITE CHMOD, and some have no way to set a time: each refusal is the server's
// answer, and the connection carries on.
TEST(ServerModesAndTimes, RefusalsAreTheServersAnswerOnAWorkingConnection)
{
    TempDir dir;
    const FtpLogin login{"qvn", RandomPassword()};
    // With no features asked for, the scripted server knows neither SITE CHMOD nor a command to
    // set a time.
    const auto server = FtpServer::StartScripted(dir.makeFolder("server"), login, {});
    CurlFtpSession session(kShort);
    ASSERT_TRUE(session.open() && session.connect(server->address(), login.user, login.password));
    ASSERT_TRUE(session.createDirectory("img"));
    const SessionResult<> refused = session.setMode("img", 0755);
    ASSERT_FALSE(refused);
    // ServerReply means that the server answered and said no, as opposed to a connection that was
    // lost.
    EXPECT_EQ(refused.error().error, SessionError::ServerReply);
    EXPECT_TRUE(refused.error().reply.value_or("").starts_with("502 ")) << refused.error().reply.value_or("");
    EXPECT_FALSE(session.offersModifiedTime()) << "its FEAT offers neither MFMT nor MDTM";
    // A second folder made after the refusal proves that the same connection still works.
    EXPECT_TRUE(session.createDirectory("css"));
    session.close();
    const std::vector<std::string> commands = server->commands();
    // The mode goes out as octal digits without a leading zero: 0755 becomes "755". Finding the
    // command in the server's log shows that the refusal came from the server and not from the
    // session itself.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "SITE CHMOD 755 img"), commands.end());
}

} // namespace
} // namespace qvn::test
