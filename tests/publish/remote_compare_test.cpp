// Comparing the table with what the server holds: verdicts, the server's own paths, the listing
// shared out over sessions, and what applying the outcome does to the table.
#include "fake_ftp_session.h"
#include "publish/remote_compare.h"
#include "support/test_workspace.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace qvn::test {
namespace {

// A negative size makes the entry a folder, whose CRC is then -1 whatever was passed. Entry("css",
// status, -1) is thus a folder and Entry("a", status) a file of 10 bytes with CRC 0x1234.
FileEntry Entry(const std::string& name, FileStatus status, std::int64_t size = 10, std::int32_t crc = 0x1234)
{
    FileEntry entry;
    entry.status = status;
    entry.folder = size < 0;
    entry.size = size;
    entry.crc32 = entry.folder ? -1 : crc;
    entry.fileName = name;
    return entry;
}

// The fixed time 1766800000 is 2025-12-27 01:46:40 UTC, which the expected report lines further
// down show to the minute. Without a CRC argument the item is one whose checksum the server did
// not give.
ServerItem File(std::int64_t size, std::optional<std::uint32_t> crc = std::nullopt)
{
    return {RemoteKind::File, size, 1766800000, crc};
}

// Folders carry size -1, the same mark Entry uses for a folder in the table.
const ServerItem kFolder{RemoteKind::Folder, -1, 1766800000, std::nullopt};

TEST(CompareWithServer, EachEntryAgainstTheServersItem)
{
    // A finding arises where the server disagrees with the table or where a mark turns out to be
    // stale. An Unchanged file of 10 bytes against 10 on the server gives none; the same file
    // marked Modified gives Same and goes back to Unchanged; against 11 bytes it gives OtherSize
    // and becomes Modified. A size the server does not tell (-1) counts as different, and a file
    // facing a folder is OtherKind. With checksums on, equal sizes with 0x1234 against 0x4321 give
    // OtherContent.
    const struct {
        FileEntry entry;
        std::optional<ServerItem> server;
        bool checksums;
        std::optional<ServerVerdict> verdict; // nothing: no finding
        FileStatus becomes;
    } cases[] = {
        {Entry("same.html", FileStatus::Unchanged), File(10), false, std::nullopt, FileStatus::Unchanged},
        {Entry("marked-same.html", FileStatus::Modified), File(10), false, ServerVerdict::Same,
         FileStatus::Unchanged},
        {Entry("missing.html", FileStatus::Unchanged), std::nullopt, false, ServerVerdict::Missing,
         FileStatus::Modified},
        {Entry("marked-missing.html", FileStatus::Modified), std::nullopt, false, ServerVerdict::Missing,
         FileStatus::Modified},
        {Entry("longer.html", FileStatus::Unchanged), File(11), false, ServerVerdict::OtherSize,
         FileStatus::Modified},
        {Entry("no-size.html", FileStatus::Unchanged), File(-1), false, ServerVerdict::OtherSize,
         FileStatus::Modified},
        {Entry("empty.html", FileStatus::Modified, 0), File(0), false, ServerVerdict::Same,
         FileStatus::Unchanged},
        {Entry("folder-there", FileStatus::Unchanged), kFolder, false, ServerVerdict::OtherKind,
         FileStatus::Modified},
        {Entry("css", FileStatus::Modified, -1), kFolder, false, ServerVerdict::Same, FileStatus::Unchanged},
        {Entry("img", FileStatus::Unchanged, -1), File(10), false, ServerVerdict::OtherKind,
         FileStatus::Modified},
        {Entry("gone", FileStatus::Unchanged, -1), std::nullopt, false, ServerVerdict::Missing,
         FileStatus::Modified},
        {Entry("crc-same.html", FileStatus::Modified), File(10, 0x1234), true, ServerVerdict::Same,
         FileStatus::Unchanged},
        {Entry("crc-other.html", FileStatus::Unchanged), File(10, 0x4321), true, ServerVerdict::OtherContent,
         FileStatus::Modified},
        // A CRC-32 the table lacks (the file could not be read) compares by size.
        {Entry("unread.html", FileStatus::Modified, 10, -1), File(10, 0x4321), true, ServerVerdict::Same,
         FileStatus::Unchanged},
        // Ignored and removed entries are the upload's business, whatever the server holds.
        {Entry("ignored.html", FileStatus::Ignore), std::nullopt, false, std::nullopt, FileStatus::Ignore},
        {Entry("to-remove.html", FileStatus::Remove), File(99), false, std::nullopt, FileStatus::Remove},
    };
    // Each case gets a fresh table with one entry and a listing with at most one item under the
    // same name, so whatever is found can only come from that pair.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.fileName);
        FileTable table;
        AddEntry(table, c.entry);
        ServerListing listing;
        // This flag, and not the presence of a CRC in an item, is what bySize is expected to
        // mirror, inverted.
        listing.checksumOffered = c.checksums;
        if (c.server)
            listing.tree[c.entry.fileName] = *c.server;
        const ServerComparison comparison = CompareWithServer(table, listing);
        EXPECT_TRUE(comparison.serverOnly.empty());
        EXPECT_EQ(comparison.bySize, !c.checksums);
        // This has to be an ASSERT: the checks below read findings[0], which does not exist if the
        // count is wrong.
        ASSERT_EQ(comparison.findings.size(), c.verdict ? 1u : 0u);
        // Without a verdict there is no finding whose fields could be read, so the case ends here.
        if (!c.verdict)
            continue;
        EXPECT_EQ(comparison.findings[0].verdict, *c.verdict);
        EXPECT_EQ(comparison.findings[0].status, c.becomes);
        // A finding of Same corrects a mark but is no difference, so matches() stays true for it;
        // the other verdicts make it false.
        EXPECT_EQ(comparison.matches(), *c.verdict == ServerVerdict::Same);
    }
}

TEST(CompareWithServer, ServerOnlyPathsAreListedWithWhatTheServerSays)
{
    // The ignored folder and the entry marked for removal are in the table, so the server's copies
    // of them must not be reported as unknown, and neither gives a finding.
    FileTable table;
    for (const FileEntry& entry :
         {Entry("css", FileStatus::Unchanged, -1), Entry("css\\site.css", FileStatus::Unchanged),
          Entry("drafts", FileStatus::Ignore, -1), Entry("old.html", FileStatus::Remove)})
        AddEntry(table, entry);
    ServerListing listing;
    // Server paths use slashes while the table uses backslashes, so css/extra.css must come out as
    // css\extra.css. A server name that itself holds a backslash, odd\name, would read as a file
    // in a folder odd once in the table, so it is reported but cannot become an entry.
    listing.tree = {{"css", kFolder},
                    {"css/site.css", File(10)},
                    {"css/extra.css", File(5)},
                    {"drafts", kFolder},
                    {"old.html", File(3)},
                    {"stats", kFolder},
                    {"stats/today.txt", File(7)},
                    {"odd\\name", File(1)}};
    const ServerComparison comparison = CompareWithServer(table, listing);
    EXPECT_TRUE(comparison.findings.empty());
    // Findings are empty here, so matches() must also take paths into account that only the server
    // has.
    EXPECT_FALSE(comparison.matches());
    std::vector<std::string> names;
    // The suffix makes canBeEntry part of the compared text, so one comparison checks names, their
    // order and the flag.
    for (const ServerOnlyPath& path : comparison.serverOnly)
        names.push_back(path.fileName + (path.canBeEntry ? "" : " (no entry)"));
    EXPECT_EQ(names, (std::vector<std::string>{"css\\extra.css", "odd\\name (no entry)", "stats",
                                               "stats\\today.txt"}));
    // The lines pick the singular for 1 byte and write "folder" in place of a size.
    EXPECT_EQ(ComparisonLines(table, comparison),
              (std::vector<std::string>{"server   css\\extra.css (5 bytes, 2025-12-27 01:46 UTC)",
                                        "server   odd\\name (1 byte, 2025-12-27 01:46 UTC)",
                                        "server   stats (folder, 2025-12-27 01:46 UTC)",
                                        "server   stats\\today.txt (7 bytes, 2025-12-27 01:46 UTC)"}));
}

// A session per connection over one shared model of the server; each records its calls.
struct FakeServer {
    // Keys are full server paths with slashes, such as www/img/logo.gif, including the remote
    // folder.
    std::map<std::string, RemoteKind> remote;
    std::map<std::string, std::int64_t> sizes;
    std::map<std::string, std::uint32_t> checksums;
    bool hasChecksum = false;
    // The key is the text of the call that is to fail, for example "list www/img" or "connect
    // ftp.example.org site".
    std::map<std::string, SessionFailure> failures;
    int refuseLoginsAfter = 0; // 0: every login is taken
    // Guards calls and logins, which sessions may touch from several threads at once.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Counts the sessions made while refuseLoginsAfter is above 0; the condition that increments
    // it stops early otherwise. It is not reset between runs.
    int logins = 0;

    // The returned function keeps a pointer to this object, and so does the onCall of each
    // session, so the FakeServer must outlive both. The model is copied when a session is made:
    // changes to remote, sizes or failures reach only sessions made afterwards, and must not be
    // made while a comparison is running.
    TreeSessionMaker maker()
    {
        return [this](bool) {
            auto session = std::make_unique<FakeFtpSession>();
            session->remote = remote;
            session->sizes = sizes;
            session->checksums = checksums;
            session->hasChecksum = hasChecksum;
            session->failures = failures;
            session->onCall = [this](const std::string& call) {
                const std::lock_guard lock(mutex);
                calls.push_back(call);
            };
            {
                const std::lock_guard lock(mutex);
                // A refusal is planted as a failure of the session's own connect call. With
                // refuseLoginsAfter at 2, sessions one and two log in and the third and later ones
                // get the 421 reply. The key must match the server and user the fixture sets, or
                // the refusal has no effect.
                if (refuseLoginsAfter > 0 && ++logins > refuseLoginsAfter)
                    session->failures["connect ftp.example.org site"] =
                        SessionFailure(SessionError::ServerReply, "421 Too many users.\r\n");
            }
            return session;
        };
    }
    // The result is sorted because the order in which parallel sessions record their calls varies
    // from run to run. Duplicates are kept, so a folder listed twice would show. It reads calls
    // without the lock, so use it only after the comparison has returned.
    std::vector<std::string> callsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.starts_with(prefix))
                found.push_back(call);
        std::sort(found.begin(), found.end());
        return found;
    }
};

class CompareProject : public testing::Test {
  protected:
    // All entries start as Modified, so that files the server already holds show up as findings
    // too. One run covers a.html the same, b.html with 20 bytes against 21, img\new.gif missing,
    // img\stray.gif on the server only, and img\logo.gif with equal size but CRC 0x0C against
    // 0xFF.
    CompareProject()
    {
        ws.settings.server = "ftp.example.org";
        ws.settings.user = "site";
        ws.settings.password = "secret";
        ws.settings.remoteFolder = "www/";
        for (const FileEntry& entry :
             {Entry("a.html", FileStatus::Modified, 10, 0x0A),
              Entry("b.html", FileStatus::Modified, 20, 0x0B), Entry("img", FileStatus::Modified, -1),
              Entry("img\\logo.gif", FileStatus::Modified, 30, 0x0C),
              Entry("img\\new.gif", FileStatus::Modified, 40, 0x0D)})
            AddEntry(ws.table, entry);
        server.remote = {{"www", RemoteKind::Folder},
                         {"www/a.html", RemoteKind::File},
                         {"www/b.html", RemoteKind::File},
                         {"www/img", RemoteKind::Folder},
                         {"www/img/logo.gif", RemoteKind::File},
                         {"www/img/stray.gif", RemoteKind::File}};
        server.sizes = {
            {"www/a.html", 10}, {"www/b.html", 21}, {"www/img/logo.gif", 30}, {"www/img/stray.gif", 5}};
        // Checksums exist just for the two files whose sizes agree with the table; nothing is
        // expected to ask for the others.
        server.checksums = {{"www/a.html", 0x0A}, {"www/img/logo.gif", 0xFF}};
    }

    TestWorkspace tw;
    // This refers into tw, so tw has to be declared before it: members are initialised in the
    // order of their declaration.
    Workspace& ws = tw.ws;
    FakeServer server;
};

TEST_F(CompareProject, ListsEveryFolderOnceOnAnyNumberOfConnections)
{
    // The outcome must not depend on how the work is shared, so the same expectations hold for one
    // and three connections. Just logo.gif changes with checksums: by size it is the same, by CRC
    // it differs.
    for (const bool checksums : {false, true}) {
        for (const int connections : {1, 3}) {
            SCOPED_TRACE(std::to_string(connections) +
                         (checksums ? " connections, checksums" : " connections"));
            // The one server serves all four runs; calls left from the run before would spoil the
            // counts.
            server.calls.clear();
            server.hasChecksum = checksums;
            ws.settings.connections = connections;
            const SessionResult<ServerComparison> comparison = CompareProjectWithServer(ws, server.maker());
            ASSERT_TRUE(comparison) << comparison.error().reply.value_or("");
            EXPECT_EQ(server.callsStartingWith("list "),
                      (std::vector<std::string>{"list www", "list www/img"}));
            // Only a file of the table's size can differ in content; b.html differs by size already.
            const std::vector<std::string> asked = {"crc www/a.html", "crc www/img/logo.gif"};
            EXPECT_EQ(server.callsStartingWith("crc "), checksums ? asked : std::vector<std::string>());
            // Three logins are expected although there are just two folders to list, so the number
            // of sessions follows the setting and not the amount of work.
            EXPECT_EQ(server.callsStartingWith("connect ").size(), static_cast<std::size_t>(connections));
            EXPECT_EQ(comparison->connections, connections);
            EXPECT_EQ(ComparisonLines(ws.table, *comparison),
                      (std::vector<std::string>{
                          "same     a.html (marked for upload; the server has it already)",
                          "differs  b.html (20 bytes here, 21 bytes on the server)",
                          "same     img (marked for upload; the server has it already)",
                          checksums ? "differs  img\\logo.gif (same size, another CRC-32 on the server)"
                                    : "same     img\\logo.gif (marked for upload; the server has it already)",
                          "missing  img\\new.gif", "server   img\\stray.gif (5 bytes)"}));
        }
    }
}

TEST_F(CompareProject, FailsWhereAnyFolderCannotBeListedOrTheLoginIsRefused)
{
    // One folder that cannot be listed must fail the whole comparison, also when other sessions
    // could carry on. With a partial listing img\logo.gif would look missing and be marked for
    // upload.
    server.failures["list www/img"] = SessionFailure(SessionError::ConnectionDropped);
    for (const int connections : {1, 4}) {
        ws.settings.connections = connections;
        const SessionResult<ServerComparison> dropped = CompareProjectWithServer(ws, server.maker());
        ASSERT_FALSE(dropped);
        EXPECT_EQ(dropped.error().error, SessionError::ConnectionDropped);
    }
    // The listing failure is removed first so that the error can come only from the login. Each
    // session copies the new failure, so no connection is left to do the work.
    server.failures.clear();
    server.failures["connect ftp.example.org site"] = SessionFailure(SessionError::PasswordIncorrect);
    const SessionResult<ServerComparison> refused = CompareProjectWithServer(ws, server.maker());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error, SessionError::PasswordIncorrect);
}

TEST_F(CompareProject, SessionsTheServerRefusesLeaveTheWorkToTheOthers)
{
    // Four sessions are wanted and two get in. The comparison must still succeed, report the 2
    // that worked, and list both folders exactly once, so nothing is lost with the refused
    // sessions.
    ws.settings.connections = 4;
    server.refuseLoginsAfter = 2;
    const SessionResult<ServerComparison> comparison = CompareProjectWithServer(ws, server.maker());
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->connections, 2);
    EXPECT_EQ(server.callsStartingWith("list "), (std::vector<std::string>{"list www", "list www/img"}));
}

TEST_F(CompareProject, EscapeGivesTheListingUp)
{
    // The second folder's listing waits until Escape was pressed while the window was kept alive.
    std::atomic<bool> escaped = false;
    // The status text stands in for the moment at which the user presses Escape. cancelRequested
    // is set before escaped, so once the held listing goes on, the cancellation is already in
    // place.
    tw.screen.onStatusText = [&](const std::string&) {
        ws.cancelRequested = true;
        escaped = true;
    };
    const TreeSessionMaker plain = server.maker();
    // Wraps the plain maker to put another onCall in place. The cast holds because FakeServer
    // makes nothing but FakeFtpSession objects; the replaced callback also means that these
    // sessions record no calls in server.calls.
    const TreeSessionMaker maker = [&](bool mayAsk) {
        std::unique_ptr<RemoteSession> session = plain(mayAsk);
        auto& fake = static_cast<FakeFtpSession&>(*session);
        // Just the call for www/img is held; the other calls pass at once. The wait ends only when
        // escaped is set, so the test finishes only if the comparison shows a status text while
        // this listing is pending.
        fake.onCall = [&escaped](const std::string& call) {
            while (call == "list www/img" && !escaped)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        return session;
    };
    ws.settings.connections = 2;
    const SessionResult<ServerComparison> comparison = CompareProjectWithServer(ws, maker);
    ASSERT_FALSE(comparison);
    EXPECT_EQ(comparison.error().error, SessionError::Cancelled);
}

TEST_F(CompareProject, ApplyingSetsStatusesAndAddsTheChosenServerPathsForRemoval)
{
    // Two more paths that the table lacks, a folder and a file in it, are added before the maker
    // runs, so the sessions get them in their copies.
    server.remote["www/stats"] = RemoteKind::Folder;
    server.remote["www/stats/today.txt"] = RemoteKind::File;
    server.sizes["www/stats/today.txt"] = 7;
    const SessionResult<ServerComparison> comparison = CompareProjectWithServer(ws, server.maker());
    ASSERT_TRUE(comparison);
    // Set to true first, so that the check below proves that applying marks the project as
    // changed.
    ws.projectClean = true;
    // Two chosen paths were offered by the comparison and are added. not\offered was not, so it
    // must be passed over, and img\stray.gif was offered but not chosen, so it must stay out of
    // the table.
    ApplyComparison(ws, *comparison, {"stats", "stats\\today.txt", "not\\offered"});
    EXPECT_FALSE(ws.projectClean);
    std::vector<std::string> lines;
    // lastIndex is the index of the last entry and not a count, hence the <=.
    for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
        lines.push_back(ListLine(ws.table.entries[static_cast<std::size_t>(i)]));
    // The first letter is d for a folder and the second the status: M for upload, X for removal, -
    // for unchanged. Matching a.html, img and img\logo.gif lose their M; b.html and img\new.gif
    // keep it.
    EXPECT_EQ(lines, (std::vector<std::string>{"-- a.html", "-M b.html", "d- img", "-- img\\logo.gif",
                                               "-M img\\new.gif", "dX stats", "-X stats\\today.txt"}));
    // The screen gets the new table once for the whole outcome, not once for each changed or added
    // entry.
    EXPECT_EQ(tw.screen.tableReplacements, 1);
}

} // namespace
} // namespace qvn::test
