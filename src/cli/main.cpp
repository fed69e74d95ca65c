#include "cli/program.h"

// The program of a build without the window: unattended runs only.
int main(int argc, char** argv)
{
    return qvn::RunProgram(std::vector<std::string>(argv + 1, argv + argc), {});
}
