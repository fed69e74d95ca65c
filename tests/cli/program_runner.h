#pragma once

// The quorvane program itself, started by the tests with a controlled environment.
#include "cli_site.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvn::test {

struct ProgramRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// A pseudo-terminal to stand for the user's terminal on the program's standard error.
class Terminal {
  public:
    Terminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Terminal()
    {
        close(slave_);
        close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool opened() const { return slave_ >= 0; }
    int slave() const { return slave_; }
    // What the program wrote so far.
    void drainInto(std::string& text) const
    {
        char buffer[4096];
        for (ssize_t got = read(master_, buffer, sizeof buffer); got > 0;
             got = read(master_, buffer, sizeof buffer))
            text.append(buffer, static_cast<std::size_t>(got));
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

// Starts the program with exactly the given environment, standard input from /dev/null, standard
// output to outPath and standard error to errPath (or to the terminal's side when one is given).
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, const std::string& outPath,
                          const std::string& errPath, const Terminal* terminal = nullptr)
{
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = environment;
    std::vector<char*> envp;
    for (auto& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(terminal ? terminal->slave() : err, STDERR_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// The exit status of a program started above once it ends, 128 + the signal when one ended it;
// -1 when it was still running after the time given, and then it is killed by its PID.
inline int WaitForExit(pid_t pid, std::chrono::seconds within, const std::function<void()>& meanwhile = {})
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program with exactly the given environment; stopped by its PID if it hangs. Standard
// error goes to the terminal when one is given.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment, const TempDir& dir,
                             const Terminal* terminal = nullptr)
{
    const std::string outPath = dir.file("program.out");
    const std::string errPath = dir.file("program.err");
    const pid_t pid = StartProgram(program, arguments, environment, outPath, errPath, terminal);
    ProgramRun run;
    std::string shownOnTerminal;
    run.exitStatus = WaitForExit(pid, std::chrono::seconds(60), [&] {
        if (terminal)
            terminal->drainInto(shownOnTerminal);
    });
    if (run.exitStatus == -1) {
        ADD_FAILURE() << "the program did not end within a minute";
        return run;
    }
    run.out = ReadWholeFile(outPath);
    run.err = ReadWholeFile(errPath);
    if (terminal) {
        terminal->drainInto(shownOnTerminal);
        run.err = shownOnTerminal;
    }
    return run;
}

// No DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM: as under cron; the site's own config folder.
inline std::vector<std::string> CronEnvironment(const CliSite& site,
                                                const std::vector<std::string>& extra = {})
{
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                            "HOME=" + site.dir.makeFolder("home"),
                                            "XDG_CONFIG_HOME=" + site.configFolder};
    // A sanitizer build of the program must keep the settings its tests run under.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

} // namespace qvn::test
