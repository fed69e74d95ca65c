// The project's rate limit holds for the whole run, on one connection as on four: the run is never
// faster than the cap allows (how close it comes to the cap is the benchmark's to measure).
#include "upload_site.h"

#include <chrono>
#include <gtest/gtest.h>

namespace qvn::test {
namespace {

TEST(SendRate, TheCapHoldsForAllConnectionsTogether)
{
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        UploadSite site;
        const auto server = FtpServer::StartPyftpdlib(site.serverRoot(), site.login);
        site.useServer(*server);
        site.ws.settings.connections = connections;
        site.ws.settings.rateKiB = 512;
        for (int i = 0; i < 8; ++i)
            site.write("f" + std::to_string(i) + ".bin", std::string(128 << 10, static_cast<char>('a' + i)));
        site.update();
        const auto start = std::chrono::steady_clock::now();
        RunUploadCommand(site.ws);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // 1 MiB at 512 KiB/s: two seconds, less a grant and the moment a pacer lets a pause catch up.
        EXPECT_GE(elapsed, std::chrono::milliseconds(1800));
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(site.remoteTree()["f" + std::to_string(i) + ".bin"],
                      std::string(128 << 10, static_cast<char>('a' + i)));
    }
}

} // namespace
} // namespace qvn::test
