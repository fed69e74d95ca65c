/*
 * Creates the application object before the window, as Qt widgets require, and finishes the
 * start-up before the window is first shown.
 */
#include "app/desktop_program.h"

#include "app/main_window.h"

#include <QApplication>

namespace qvn {

int RunDesktopProgram(int argc, char** argv, const StartupRequest& request, const std::string& languageFolder)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quorvane");
    MainWindow window(languageFolder);
    window.StartUp(request);
    window.show();
    return QApplication::exec();
}

} // namespace qvn
