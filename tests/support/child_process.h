#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvn::test {

struct Child {
    pid_t pid = -1;
    int input = -1;  // the child's standard input
    int output = -1; // the child's standard output
};

// Runs the program in a process group of its own, so that stopping it stops what it forked. Its
// standard error is appended to errorPath.
Child Spawn(const std::vector<std::string>& arguments, const std::string& errorPath);
void WriteAll(int fd, const std::string& text);

struct RunResult {
    int exitCode = -1; // -1 when the program did not exit normally
    std::string output;
};
// Runs the program to its end with input on its standard input (so secrets stay out of argv).
RunResult Run(const std::vector<std::string>& arguments, const std::string& input,
              const std::string& errorPath);

// The port from the "PORT <n>" line the python servers print once they listen; 0 when none came.
int ReadAnnouncedPort(int fd);
// Whether something accepts connections on 127.0.0.1:port.
bool Accepts(int port);
bool Exited(pid_t pid);
// Waits until port accepts connections; false when the process ended first or 10 s passed.
bool WaitUntilListening(pid_t pid, int port);
// SIGTERM to the process group, SIGKILL after 5 s.
void StopProcessGroup(pid_t pid);

// The python that has pyftpdlib: QVN_PYTHON, else the system's, else the first on the path.
std::string PythonProgram();
std::string ReadFile(const std::string& path);

// One JSON object line, the settings a python server reads on its standard input.
class JsonObject {
  public:
    JsonObject& add(const std::string& key, const std::string& text);
    JsonObject& add(const std::string& key, const char* text) { return add(key, std::string(text)); }
    JsonObject& add(const std::string& key, bool flag);
    JsonObject& add(const std::string& key, long long number);
    JsonObject& add(const std::string& key, const std::vector<std::string>& texts);
    JsonObject& add(const std::string& key, const std::map<std::string, std::string>& texts);
    JsonObject& add(const std::string& key, const JsonObject& object);
    // The object on one line, ended by a newline.
    std::string line() const { return text() + "\n"; }
    std::string text() const { return "{" + members_ + "}"; }

  private:
    JsonObject& member(const std::string& key, const std::string& json);
    std::string members_;
};

} // namespace qvn::test
