// The live site whole while it changes: an upload adds new.html, changes index.html to link to
// it and deletes old.html. A client that looks at the server after every step of the run never
// sees the new index.html before new.html is there, nor old.html gone before the new index.html
// is in place. Without the setting (removals first, as before) it does see old.html gone early.
#include "upload_site.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace qvn::test {
namespace {

// A session that hands every call to the real one and then lets the test look at the server.
class WatchedSession : public RemoteSession {
  public:
    WatchedSession(std::unique_ptr<RemoteSession> inner, std::function<void()> look)
        : inner_(std::move(inner)), look_(std::move(look))
    {
    }

    SessionResult<> open() override { return step(inner_->open()); }
    SessionResult<> connect(const std::string& server, const std::string& user,
                            const std::string& password) override
    {
        return step(inner_->connect(server, user, password));
    }
    SessionResult<> removeDirectory(const std::string& name) override
    {
        return step(inner_->removeDirectory(name));
    }
    SessionResult<> deleteFile(const std::string& name) override { return step(inner_->deleteFile(name)); }
    SessionResult<> createDirectory(const std::string& name) override
    {
        return step(inner_->createDirectory(name));
    }
    SessionResult<> putFile(const std::string& local, const std::string& remote,
                            const TransferProgress& progress) override
    {
        return step(inner_->putFile(local, remote, progress));
    }
    SessionResult<RemoteKind> kindOf(const std::string& name) override { return step(inner_->kindOf(name)); }
    SessionResult<> rename(const std::string& from, const std::string& to) override
    {
        return step(inner_->rename(from, to));
    }
    SessionResult<std::int64_t> size(const std::string& name) override { return step(inner_->size(name)); }
    bool offersChecksum() const override { return inner_->offersChecksum(); }
    SessionResult<std::uint32_t> checksum(const std::string& name) override
    {
        return step(inner_->checksum(name));
    }
    SessionResult<std::vector<RemoteItem>> listFolder(const std::string& folder) override
    {
        return step(inner_->listFolder(folder));
    }
    void close() override { inner_->close(); }

  private:
    template <typename Result> Result step(Result result)
    {
        look_();
        return result;
    }

    std::unique_ptr<RemoteSession> inner_;
    std::function<void()> look_;
};

constexpr const char* kOldIndex = "<a href=\"old.html\">old</a>";
constexpr const char* kNewIndex = "<a href=\"new.html\">new</a>";

struct Watch {
    // What the client saw go wrong, once each.
    bool linkToMissingPage = false;
    bool oldGoneTooEarly = false;
};

// The site after its first upload, then the change; the run on `connections` connections.
Watch UploadTheChange(UploadOrder order, int connections)
{
    UploadSite site;
    const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
    site.useServer(*server);
    site.ws.settings.temporaryNames = true;
    site.ws.settings.connections = connections;
    site.ws.settings.order = order;
    site.write("index.html", kOldIndex);
    site.write("old.html", "old");
    for (int i = 0; i < 6; ++i)
        site.write("page" + std::to_string(i) + ".html", "page");
    site.update();
    const std::vector<std::string> first = site.upload();
    EXPECT_EQ(site.remoteTree().size(), 8u) << testing::PrintToString(first);

    site.write("new.html", "new");
    site.write("index.html", kNewIndex);
    for (int i = 0; i < 6; ++i)
        site.write("page" + std::to_string(i) + ".html", "page, changed");
    std::filesystem::remove(site.local("old.html"));
    site.update();
    Watch watch;
    std::mutex seen;
    const std::string served = site.serverRoot();
    const auto look = [&] {
        const std::lock_guard lock(seen);
        const bool newIndex = ReadWholeFile(served + "/index.html") == kNewIndex;
        if (newIndex && !std::filesystem::exists(served + "/new.html"))
            watch.linkToMissingPage = true;
        if (!std::filesystem::exists(served + "/old.html") && !newIndex)
            watch.oldGoneTooEarly = true;
    };
    const std::size_t before = site.tw.screen.logLines.size();
    RunUploadCommand(site.ws, [&](bool) {
        return std::make_unique<WatchedSession>(
            std::make_unique<CurlFtpSession>(FtpTimeouts{std::chrono::seconds(5), std::chrono::seconds(5)}),
            look);
    });
    const std::vector<std::string> log(site.tw.screen.logLines.begin() + static_cast<std::ptrdiff_t>(before),
                                       site.tw.screen.logLines.end());
    for (const std::string& line : log)
        EXPECT_FALSE(StartsWith(line, "ERROR: ")) << line;
    EXPECT_EQ(site.remoteTree()["index.html"], kNewIndex);
    EXPECT_EQ(site.remoteTree().count("old.html"), 0u);
    EXPECT_EQ(site.remoteTree()["new.html"], "new");
    return watch;
}

TEST(LiveSiteOrder, APollingClientNeverSeesALinkToAMissingPageOrAPageGoneTooEarly)
{
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        const Watch live = UploadTheChange(UploadOrder::LiveSite, connections);
        EXPECT_FALSE(live.linkToMissingPage);
        EXPECT_FALSE(live.oldGoneTooEarly);
    }
    EXPECT_TRUE(UploadTheChange(UploadOrder::RemovalsFirst, 1).oldGoneTooEarly) << "the client does look";
}

} // namespace
} // namespace qvn::test
