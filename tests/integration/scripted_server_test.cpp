// The scripted FTP server's abilities that the convergence, TLS and parallel upload tests rely on:
// answers like a real server's, each fault as asked, and nothing else.
#include "support/curl_client.h"
#include "support/ftp_servers.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qvn::test {
namespace {

using Tree = std::map<std::string, std::string>;

// A control connection typed by hand, to see each reply and the moment the server hangs up.
class FtpControl {
  public:
    // Connects to the loopback address and reads the greeting at once, so a reply that send()
    // returns later is never the greeting by mistake. If the connection fails, greeting_ stays
    // empty and a test that compares it fails there.
    explicit FtpControl(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        // A receive that waits ten seconds gives up, and readLine() then returns "" just as it
        // does when the server hangs up. A silent server therefore cannot hang the test, but an
        // empty reply does not tell the two cases apart.
        const timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            greeting_ = reply();
    }
    ~FtpControl() { close(fd_); }
    // The object owns the descriptor, and a copy would close the same number a second time,
    // perhaps after it had been given to another socket.
    FtpControl(const FtpControl&) = delete;
    FtpControl& operator=(const FtpControl&) = delete;

    const std::string& greeting() const { return greeting_; }

    // The whole reply, its lines joined by "\n"; empty when the server closed the connection.
    std::string send(const std::string& line)
    {
        const std::string wire = line + "\r\n";
        // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return.
        // Without it SIGPIPE would end the whole test program, and the tests of dropped
        // connections do write to such sockets.
        if (::send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size()))
            return "";
        return reply();
    }

    // Returns void because ASSERT_EQ leaves the function with a bare return. A failed login thus
    // ends only this method: the test is marked as failed, but its next lines still run.
    void logIn(const FtpLogin& login)
    {
        send("USER " + login.user);
        ASSERT_EQ(send("PASS " + login.password).substr(0, 3), "230");
    }

  private:
    // Reads a byte at a time so that nothing after the line feed is consumed and the next call
    // starts on the next line. A line cut off by the end of the connection is dropped, and "" is
    // returned for it.
    std::string readLine()
    {
        std::string line;
        char c = 0;
        while (recv(fd_, &c, 1, 0) == 1) {
            if (c == '\n')
                return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
            line += c;
        }
        return "";
    }

    // Collects one reply by FTP's rule for several lines: a first line such as "211-Features:"
    // opens it, and a line starting with the same code and a space, "211 End", closes it. Reading
    // too little would leave lines behind for the next command's answer.
    std::string reply()
    {
        std::string first = readLine();
        if (first.size() < 4 || first[3] != '-')
            return first;
        std::string all = first;
        // An empty line also ends the loop, so a connection that breaks in the middle of a reply
        // gives the lines that had arrived.
        for (std::string line = readLine(); !line.empty(); line = readLine()) {
            all += "\n" + line;
            if (line.rfind(first.substr(0, 3) + " ", 0) == 0)
                break;
        }
        return all;
    }

    int fd_;
    std::string greeting_;
};

// Each test gets a new folder with the same small tree and a random password, then calls start()
// with the faults it needs. Nothing is served before start(), so server is null until then.
class ScriptedServer : public testing::Test {
  protected:
    void SetUp() override
    {
        dir.writeFile("server/a.txt", "123456789"); // CRC-32 CBF43926
        dir.writeFile("server/b.txt", "b");
        dir.writeFile("server/css/site.css", "body{}");
        dir.makeFolder("server/empty");
    }

    // May be called again within a test: the new server is started first, and the assignment then
    // destroys the old one. The tree stays as the earlier commands left it.
    void start(const ScriptedFaults& faults) { server = FtpServer::StartScripted(root, login, faults); }

    // Uploads through curl rather than FtpControl, because a STOR needs a data connection as well.
    // The result tells what a client believes, which the tests hold against the file on disk.
    CurlResult store(const std::string& name, const std::string& content)
    {
        CurlRequest request =
            LoginRequest("ftp://" + server->address() + "/" + name, login.user, login.password);
        request.upload = content;
        return RunCurl(request);
    }

    TempDir dir;
    // Initialised from dir, so it must be declared after it. The server comes last and is
    // therefore destroyed first, while the folder it serves is still there.
    std::string root = dir.makeFolder("server");
    FtpLogin login{"qvn", RandomPassword()};
    std::unique_ptr<FtpServer> server;
};

TEST_F(ScriptedServer, RefusesWhatARealServerRefusesWithItsReasons)
{
    start({});
    FtpControl control(server->port());
    control.logIn(login);
    // The cases run in order in one session on one tree. The RNTO must come while no RNFR has been
    // accepted, and the three commands that succeed stand at the end.
    const struct {
        std::string command;
        std::string reply;
    } cases[] = {
        {"MKD css", "550 css: File exists."},
        {"RMD css", "550 css: Directory not empty."},
        {"DELE css", "550 css: Is a directory."},
        {"RMD a.txt", "550 a.txt: Not a directory."},
        {"DELE gone.txt", "550 gone.txt: No such file or directory."},
        {"RNTO c.txt", "503 RNFR required first."},
        {"RNFR gone.txt", "550 gone.txt: No such file or directory."},
        {"SIZE a.txt", "502 Command not implemented."}, // no features asked for
        {"FEAT", "502 Command not implemented."},
        {"MKD new", "257 \"new\" created."},
        {"RMD empty", "250 RMD done."},
        {"DELE b.txt", "250 DELE done."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(control.send(c.command), c.reply) << c.command;
    // Folders appear as names ending in "/" with empty content. The refused commands left css and
    // a.txt alone, while b.txt and empty are gone and new/ was added.
    EXPECT_EQ(TreeContents(root),
              (Tree{{"a.txt", "123456789"}, {"css/", ""}, {"css/site.css", "body{}"}, {"new/", ""}}));
}

TEST_F(ScriptedServer, RenameOntoAnExistingFileReplacesItUnlessRefused)
{
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        ScriptedFaults faults;
        faults.refuseRenameOntoExisting = refuse;
        start(faults);
        dir.writeFile("server/old.txt", "old");
        dir.writeFile("server/new.txt", "new");
        FtpControl control(server->port());
        control.logIn(login);
        EXPECT_EQ(control.send("RNFR new.txt"), "350 Ready for RNTO.");
        EXPECT_EQ(control.send("RNTO old.txt"),
                  refuse ? "550 old.txt: File exists." : "250 Rename successful.");
        // The content shows which file survived: "new" if the rename replaced the old file, "old"
        // if it was refused. After a refusal new.txt is still there, which the second rename
        // needs.
        EXPECT_EQ(ReadWholeFile(root + "/old.txt"), refuse ? "old" : "new");
        if (refuse) { // onto a free name it renames all the same
            EXPECT_EQ(control.send("RNFR new.txt"), "350 Ready for RNTO.");
            EXPECT_EQ(control.send("RNTO moved.txt"), "250 Rename successful.");
        }
        // Clears the way for the next round. In the first round there is no moved.txt, and
        // remove() just returns false for a missing path.
        std::filesystem::remove(root + "/old.txt");
        std::filesystem::remove(root + "/moved.txt");
    }
}

TEST_F(ScriptedServer, ListsAFolderInFullOrByName)
{
    start({});
    for (const bool namesOnly : {false, true}) {
        CurlRequest request = LoginRequest("ftp://" + server->address() + "/", login.user, login.password);
        request.fetch = true;
        request.namesOnly = namesOnly;
        const CurlResult result = RunCurl(request);
        ASSERT_TRUE(result.ok()) << result.error;
        if (namesOnly) {
            EXPECT_EQ(result.body, "a.txt\nb.txt\ncss\nempty\n");
            continue;
        }
        // One line a name, one level only: "<kind>rw-r--r-- 1 ftp ftp <size> <time> <name>".
        std::map<std::string, std::string> lines;
        std::istringstream listing(result.body);
        // Files each line under the text after its last space, which is the name because no name
        // in this tree has a space.
        for (std::string line; std::getline(listing, line);)
            lines[line.substr(line.rfind(' ') + 1)] = line;
        // Four entries are a.txt, b.txt, css and empty; a fifth would mean that css/site.css was
        // listed too. A name missing from the map would give an empty string below, which fails
        // the checks.
        ASSERT_EQ(lines.size(), 4u) << result.body;
        EXPECT_TRUE(lines["a.txt"].starts_with("-rw-r--r-- 1 ftp ftp 9 ")) << lines["a.txt"];
        EXPECT_TRUE(lines["css"].starts_with("drw")) << lines["css"];
        EXPECT_TRUE(lines["empty"].starts_with("drw")) << lines["empty"];
    }
    const CurlResult folder = [&] {
        CurlRequest request =
            LoginRequest("ftp://" + server->address() + "/css/", login.user, login.password);
        request.fetch = true;
        request.namesOnly = true;
        return RunCurl(request);
    }();
    EXPECT_EQ(folder.body, "site.css\n");
}

TEST_F(ScriptedServer, FeaturesAnswerOnlyThoseAskedFor)
{
    ScriptedFaults faults;
    faults.features = {"SIZE", "XCRC"};
    start(faults);
    FtpControl some(server->port());
    some.logIn(login);
    EXPECT_EQ(some.send("FEAT"), "211-Features:\n SIZE\n XCRC\n211 End");
    EXPECT_EQ(some.send("SIZE a.txt"), "213 9");
    // CBF43926 is the standard check value of CRC-32 for the text "123456789", which is why a.txt
    // holds just that.
    EXPECT_EQ(some.send("XCRC a.txt"), "250 CBF43926");
    EXPECT_EQ(some.send("MLST a.txt"), "502 Command not implemented.");
    EXPECT_EQ(some.send("HASH a.txt"), "502 Command not implemented.");

    // The same commands that got 502 above must work once their features are named. The new server
    // needs a new connection and login.
    faults.features = {"MLST", "SIZE", "XCRC", "HASH"};
    start(faults);
    FtpControl all(server->port());
    all.logIn(login);
    EXPECT_EQ(all.send("FEAT"),
              "211-Features:\n MLST type*;size*;modify*;\n SIZE\n XCRC\n HASH CRC32*\n211 End");
    EXPECT_EQ(all.send("OPTS HASH CRC32"), "200 CRC32");
    EXPECT_EQ(all.send("HASH a.txt"), "213 CRC32 0-9 CBF43926 a.txt");
    const std::string file = all.send("MLST a.txt");
    // The time after "modify=" is left out of the comparison, since it depends on when SetUp()
    // wrote the file.
    EXPECT_NE(file.find("\n type=file;size=9;modify="), std::string::npos) << file;
    EXPECT_NE(file.find("; /a.txt\n250 End"), std::string::npos) << file;
    EXPECT_NE(all.send("MLST css").find(" type=dir;"), std::string::npos);
    EXPECT_EQ(all.send("SIZE css"), "550 css: No such file.");
    EXPECT_EQ(all.send("XCRC missing.txt"), "550 missing.txt: No such file.");
}

TEST_F(ScriptedServer, DroppedReplyComesAfterTheCommandTookEffect)
{
    const struct {
        std::string command;
        std::string goneOrMade; // the path that the command removed or made
        // Whether the path must exist afterwards: false for DELE and RMD, true for MKD.
        bool made;
    } cases[] = {
        {"DELE a.txt", "a.txt", false},
        {"RMD empty", "empty", false},
        {"MKD fresh", "fresh", true},
    };
    // Every case starts its own server on the tree the last one left, so each uses a path of its
    // own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ScriptedFaults faults;
        faults.dropReplyOf = {c.command};
        start(faults);
        FtpControl control(server->port());
        control.logIn(login);
        EXPECT_EQ(control.send(c.command), "") << "no reply, and the connection closed";
        EXPECT_EQ(std::filesystem::exists(root + "/" + c.goneOrMade), c.made);
        // The next connection works normally.
        FtpControl next(server->port());
        next.logIn(login);
        EXPECT_EQ(next.send("NOOP"), "200 OK.");
    }

    ScriptedFaults faults;
    faults.dropReplyOf = {"STOR x.html"};
    start(faults);
    const std::string page(200000, 'x');
    EXPECT_FALSE(store("x.html", page).ok());
    // All 200000 bytes are on disk although curl reports a failure: a client cannot conclude from
    // a lost reply that nothing was stored.
    EXPECT_EQ(ReadWholeFile(root + "/x.html"), page);
    EXPECT_TRUE(store("y.html", page).ok()) << "only the named command loses its reply";
}

TEST_F(ScriptedServer, ShortStoreKeepsTheFirstBytesAndReportsSuccess)
{
    ScriptedFaults faults;
    // Five bytes of "<html>all of it</html>" are "<html". The reply still reports success, so only
    // reading the file back shows the loss.
    faults.shortStore = {{"STOR x.html", 5}};
    start(faults);
    EXPECT_TRUE(store("x.html", "<html>all of it</html>").ok());
    EXPECT_EQ(ReadWholeFile(root + "/x.html"), "<html");
    EXPECT_TRUE(store("y.html", "<html>all of it</html>").ok());
    EXPECT_EQ(ReadWholeFile(root + "/y.html"), "<html>all of it</html>");
}

TEST_F(ScriptedServer, ConnectionsBeyondTheLimitAreTurnedAwayUntilOneEnds)
{
    ScriptedFaults faults;
    faults.maxConnections = 2;
    start(faults);
    // Held by pointer so that the test can close this connection halfway through, while second
    // stays open.
    auto first = std::make_unique<FtpControl>(server->port());
    FtpControl second(server->port());
    EXPECT_EQ(first->greeting(), "220 Scripted test server ready.");
    EXPECT_EQ(second.greeting(), "220 Scripted test server ready.");
    FtpControl third(server->port());
    EXPECT_EQ(third.greeting(), "421 Too many users, try later.");
    // The server has already hung up, so either the write fails or nothing comes back; send()
    // gives "" both ways.
    EXPECT_EQ(third.send("NOOP"), "");

    // Both sessions are served at once.
    first->logIn(login);
    second.logIn(login);
    EXPECT_EQ(first->send("PWD"), "257 \"/\" is the current directory.");

    EXPECT_EQ(first->send("QUIT"), "221 Goodbye.");
    first.reset();
    // The freed place is taken back once the server has seen the connection end.
    std::string greeting;
    // Closing the socket does not free the place at once, so this retries up to 100 times with 20
    // ms between, about two seconds of waiting. Each connection that was turned away closes at the
    // end of its round.
    for (int attempt = 0; attempt < 100 && greeting.rfind("220", 0) != 0; ++attempt) {
        FtpControl again(server->port());
        greeting = again.greeting();
        if (greeting.rfind("220", 0) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(greeting, "220 Scripted test server ready.");
}

TEST_F(ScriptedServer, RefusedAuthTlsLeavesTheLoginUnsent)
{
    ScriptedFaults faults;
    faults.tls = &SharedTestCertificates().server();
    faults.refuseAuthTls = true;
    start(faults);
    CurlRequest request = LoginRequest("ftp://" + server->address() + "/x.html", login.user, login.password);
    request.upload = "x";
    request.requireTls = true;
    request.caFile = SharedTestCertificates().caFile();
    EXPECT_FALSE(RunCurl(request).ok());
    const auto commands = server->commands();
    // Without this check an empty command log would let the loop below pass without testing
    // anything.
    ASSERT_FALSE(commands.empty());
    // A USER or PASS in the log would mean that the login went out unencrypted after AUTH was
    // refused. Only the attempts at AUTH and a QUIT may appear.
    for (const auto& command : commands)
        EXPECT_TRUE(command.rfind("AUTH ", 0) == 0 || command == "QUIT") << command;
    EXPECT_EQ(TreeContents(root).count("x.html"), 0u);
}

} // namespace
} // namespace qvn::test
