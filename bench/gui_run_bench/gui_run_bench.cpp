// F7 in the real window, timed: a project opened as the command line opens it, then Update and
// upload from the menu until the window answers again. Meanwhile a timer every 10 ms tells how long
// the window kept a user waiting at most, and the list is scrolled now and then, as a user reading
// it would. Driven by gui_run_bench.py, which starts the server and runs `quorvane -a` beside it.
//
//     gui_run_bench <project.qvn> [--language-folder DIR]
//
// Prints "seconds <F7> longest_wait <s> scrolls <n> puts <n> errors <n>".
#include "app/main_window.h"
#include "platform/system_info.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_run_bench <project.qvn> [--language-folder DIR]\n");
        return 2;
    }
    const std::string project = argv[1];
    std::string languageFolder = qvn::ProgramFolder() + ".."; // the build folder holds qvn.lng
    if (argc >= 4 && std::string(argv[2]) == "--language-folder")
        languageFolder = argv[3];

    QApplication application(argc, argv);
    qvn::MainWindow window(languageFolder);
    window.StartUp({qvn::StartupRequest::Kind::Open, project});
    window.show();

    // Whatever a dialog asks before the upload (the plan) is answered as a user in a hurry would.
    QTimer answerer;
    answerer.setInterval(1);
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    answerer.start();

    QElapsedTimer sinceTick;
    qint64 longestWait = 0;
    int scrolls = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestWait = std::max(longestWait, sinceTick.nsecsElapsed());
        sinceTick.restart();
        // Every 30th tick the reader scrolls one page up, as if reading back.
        if (++ticks % 30 == 0) {
            QScrollBar* bar = window.listView->verticalScrollBar();
            const int before = bar->value();
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            if (bar->value() != before)
                ++scrolls;
        }
    });

    int puts = 0;
    int errors = 0;
    QElapsedTimer run;
    QTimer::singleShot(0, [&] {
        sinceTick.start();
        ticker.start();
        run.start();
        window.updateAndUploadAction->trigger();
        const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
        ticker.stop();
        for (int row = 0; row < window.listCount(); ++row) {
            const std::string line = window.listLine(row);
            puts += line.starts_with("put   ");
            errors += line.starts_with("ERROR: ");
        }
        std::printf("seconds %.3f longest_wait %.3f scrolls %d puts %d errors %d\n", seconds,
                    static_cast<double>(longestWait) / 1e9, scrolls, puts, errors);
        std::fflush(stdout);
        std::_Exit(errors == 0 ? 0 : 1); // the project stays unsaved, as after F7; nothing to ask
    });
    return application.exec();
}
