#include "cli/window_module.h"

#include "app/desktop_program.h"

// The one symbol the window's module shows the program: everything else in it stays local, so
// its copies of the lower layers never mix with the program's own.
extern "C" __attribute__((visibility("default"))) int QuorvaneRunWindow(int argc, char** argv,
                                                                        const qvn::StartupRequest* request)
{
    return qvn::RunDesktopProgram(argc, argv, *request);
}
