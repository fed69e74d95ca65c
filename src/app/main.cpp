/*
 * Hands the arguments after the program name and a desktop starter to RunProgram.
 */
#include "app/desktop_program.h"
#include "cli/program.h"

int main(int argc, char** argv)
{
    return qvn::RunProgram(
        std::vector<std::string>(argv + 1, argv + argc),
        [&](const qvn::StartupRequest& request) { return qvn::RunDesktopProgram(argc, argv, request); });
}
