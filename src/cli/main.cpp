#include "cli/program.h"
#include "cli/window_module.h"

// The one program: runs without a window here, and loads the window's module only to open one.
int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef QVN_WITH_WINDOW
    return qvn::RunProgram(arguments, qvn::WindowModuleLauncher(argc, argv));
#else
    return qvn::RunProgram(arguments, {});
#endif
}
