#pragma once

#include "project/project_file.h"
#include "publish/curl_ftp_session.h"
#include "publish/upload_command.h"
#include "scan/update_command.h"
#include "support/ftp_servers.h"
#include "support/temp_dir.h"
#include "support/test_workspace.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvn::test {

// A local site, a folder for the server's tree and a project for them, in one temporary folder.
// The password key of the project file lives there too, never in the user's own config folder.
struct UploadSite {
    UploadSite()
    {
        setenv("XDG_CONFIG_HOME", dir.makeFolder("config").c_str(), 1);
        ws.settings.projectPath = dir.file("site.qvn");
        ws.settings.logPath = dir.file("site.log");
        ws.settings.localFolder = dir.makeFolder("site");
        ws.settings.user = login.user;
        ws.settings.password = login.password;
        dir.makeFolder("server");
    }

    std::string serverRoot() const { return dir.file("server"); }
    std::string local(const std::string& name) const { return dir.file("site/" + name); }
    void write(const std::string& name, const std::string& content) const
    {
        dir.writeFile("site/" + name, content);
    }

    void useServer(const FtpServer& server, const std::string& remoteFolder = {})
    {
        ws.settings.server = server.address();
        ws.settings.remoteFolder = remoteFolder;
    }

    void update() { RunUpdateCommand(ws); }

    // The upload command with timeouts short enough for tests; gives back the log lines it wrote.
    std::vector<std::string> upload(FtpTimeouts timeouts = {std::chrono::seconds(5), std::chrono::seconds(5)})
    {
        const std::size_t before = tw.screen.logLines.size();
        // On as many connections as the project says, each a session with these timeouts.
        RunUploadCommand(ws, [&](bool) { return std::make_unique<CurlFtpSession>(timeouts); });
        return {tw.screen.logLines.begin() + static_cast<std::ptrdiff_t>(before), tw.screen.logLines.end()};
    }

    // The same with a session of the test's choice.
    std::vector<std::string> uploadWith(RemoteSession& session)
    {
        const std::size_t before = tw.screen.logLines.size();
        RunUploadCommand(ws, session);
        return {tw.screen.logLines.begin() + static_cast<std::ptrdiff_t>(before), tw.screen.logLines.end()};
    }

    FileStatus statusOf(const std::string& fileName) const
    {
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            if (ws.table.entries[static_cast<std::size_t>(i)].fileName == fileName)
                return ws.table.entries[static_cast<std::size_t>(i)].status;
        ADD_FAILURE() << "no entry " << fileName;
        return FileStatus::Unchanged;
    }

    void mark(const std::string& fileName, FileStatus status)
    {
        for (std::int32_t i = 0; i <= ws.table.lastIndex; ++i)
            if (ws.table.entries[static_cast<std::size_t>(i)].fileName == fileName)
                return SetEntryStatus(ws, i, status);
        ADD_FAILURE() << "no entry " << fileName;
    }

    // The files and folders below the server's folder for remoteFolder.
    std::map<std::string, std::string> remoteTree(const std::string& remoteFolder = {}) const
    {
        return TreeContents(serverRoot() + "/" + remoteFolder);
    }

    TempDir dir;
    FtpLogin login{"qvn", RandomPassword()};
    TestWorkspace tw;
    Workspace& ws = tw.ws;
};

// Only the commands that name a file or folder, in the order the server received them.
inline std::vector<std::string> FileCommands(const std::vector<std::string>& commands)
{
    std::vector<std::string> result;
    for (const auto& command : commands)
        for (const char* verb : {"STOR ", "DELE ", "RMD ", "MKD "})
            if (command.rfind(verb, 0) == 0)
                result.push_back(command);
    return result;
}

inline bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace qvn::test
