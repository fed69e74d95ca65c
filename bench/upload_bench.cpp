// One Quorvane sync of a local folder to an FTP server, timed: Update, then the upload, then the
// project saved, as the unattended run does it. Driven by upload_bench.py, which starts the
// server and the peer tools; the password arrives on standard input, never in the arguments.
//
//   upload_bench <project.qvn> <server> <user> <local folder> [remote folder] < password
//
// Prints "files <put lines> seconds <upload time> errors <ERROR lines>", then the seconds of the
// other phases (start and read, Update, save) in parentheses.
#include "bench_screen.h"
#include "lang/language_catalogue.h"
#include "platform/system_info.h"
#include "project/project_file.h"
#include "project/workspace.h"
#include "publish/upload_command.h"
#include "scan/update_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Counts the transfer and error lines of the log.
class CountingScreen : public qvn::bench::BenchScreen {
  public:
    void logLineWritten(const std::string& line) override
    {
        if (line.starts_with("put   "))
            ++puts;
        if (line.starts_with("ERROR: ")) {
            ++errors;
            std::cerr << line << "\n";
        }
    }

    int puts = 0;
    int errors = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: upload_bench <project.qvn> <server> <user> <local folder> [remote folder "
                     "[connections=N] [tempnames=1] [verify=size|checksum]] < password\n";
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);

    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    qvn::InitSystemInfo();
    CountingScreen screen;
    qvn::LanguageCatalogue language(screen);
    // The build puts the language file one folder above the benchmarks.
    if (const auto loaded = language.LanguageOpenAndLoad("Quorvane", qvn::ProgramVersion(), "main", "qvn.lng",
                                                         qvn::ProgramFolder() + "..");
        !loaded)
        language.StopWith(loaded.error());
    qvn::Workspace ws(screen, screen, language);
    ws.settings.projectPath = argv[1];
    if (!qvn::ReadProject(ws))
        return 2;
    const auto read = Clock::now();
    ws.settings.server = argv[2];
    ws.settings.user = argv[3];
    ws.settings.password = password;
    ws.settings.localFolder = argv[4];
    ws.settings.remoteFolder = argc > 5 ? argv[5] : "";
    for (int i = 6; i < argc; ++i) {
        const std::string setting = argv[i];
        if (setting.starts_with("connections="))
            ws.settings.connections = std::clamp(std::atoi(setting.c_str() + 12), 1, 8);
        else if (setting == "tempnames=1")
            ws.settings.temporaryNames = true;
        else if (setting == "verify=size")
            ws.settings.verify = qvn::ProjectSettings::Verification::Size;
        else if (setting == "verify=checksum")
            ws.settings.verify = qvn::ProjectSettings::Verification::Checksum;
    }

    qvn::RunUpdateCommand(ws);
    const auto updated = Clock::now();
    qvn::RunUploadCommand(ws);
    const auto uploaded = Clock::now();
    if (!qvn::WriteProject(ws))
        return 2;
    const auto saved = Clock::now();
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    std::printf("files %d seconds %.3f errors %d (start and read %.3f, update %.3f, save %.3f)\n",
                screen.puts, seconds(updated, uploaded), screen.errors, seconds(begin, read),
                seconds(read, updated), seconds(uploaded, saved));
    return screen.errors == 0 ? 0 : 1;
}
