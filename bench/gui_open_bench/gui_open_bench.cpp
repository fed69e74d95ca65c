// Opening a large project in the real window: how long until its list is shown and the window
// answers again, and what the list commands cost at that size.
//
//     build/bench/gui_open_bench [--entries N] [--runs N] [--language-folder DIR]
#include "app/main_window.h"
#include "platform/system_info.h"
#include "project/project_file.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qvn::FileEntry;
using qvn::FileStatus;

struct Options {
    int entries = 100000;
    int runs = 5;
    std::string languageFolder;
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--entries")
            options.entries = std::atoi(argv[i + 1]);
        else if (name == "--runs")
            options.runs = std::atoi(argv[i + 1]);
        else if (name == "--language-folder")
            options.languageFolder = argv[i + 1];
    }
    if (options.languageFolder.empty())
        options.languageFolder = qvn::ProgramFolder() + ".."; // the build folder holds qvn.lng
    return options;
}

// A site: a folder entry per 50 files, names such as "section3\topic1234\page_61234.html".
void FillTable(qvn::FileTable& table, int entries)
{
    for (int i = 0; i < entries; ++i) {
        FileEntry entry;
        const std::string folder = "section" + std::to_string(i % 7) + "\\topic" + std::to_string(i / 50);
        if (i % 50 == 0) {
            entry.folder = true;
            entry.size = entry.crc32 = -1;
            entry.fileName = folder;
        } else {
            entry.size = 1000 + i;
            entry.crc32 = i * 2654435761u;
            entry.fileName = folder + "\\page_" + std::to_string(i) + ".html";
        }
        entry.status = i % 3 == 0 ? FileStatus::Modified : FileStatus::Unchanged;
        entry.writeTime = (std::int64_t{0x01d9a000} << 32) + i;
        qvn::AddEntry(table, entry);
    }
}

double Seconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Time until a queued event posted now is handled: how long the window keeps a user waiting.
double EventLatency()
{
    QElapsedTimer timer;
    timer.start();
    bool handled = false;
    QTimer::singleShot(0, [&handled] { handled = true; });
    while (!handled)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return Seconds(timer);
}

struct Run {
    double open = 0;    // StartUp with the project: read, sort, list lines, horizontal range
    double shown = 0;   // show and the first full paint
    double answers = 0; // from the start until a queued event is handled
    double allToM = 0;  // select all, F3
    double search = 0;  // a search that finds nothing scans every line
    double scroll = 0;  // to the last line, painted
};

Run MeasureOnce(const Options& options, const std::string& projectPath)
{
    Run run;
    QElapsedTimer total;
    total.start();
    QElapsedTimer step;
    step.start();
    qvn::MainWindow window(options.languageFolder);
    window.StartUp({qvn::StartupRequest::Kind::Open, projectPath});
    run.open = Seconds(step);
    step.restart();
    window.show();
    window.repaint();
    run.shown = Seconds(step);
    EventLatency();
    run.answers = Seconds(total);
    if (window.listCount() != options.entries)
        std::fprintf(stderr, "expected %d lines, the list shows %d\n", options.entries, window.listCount());

    step.restart();
    window.listView->selectAll();
    window.listSetCurrentRow(0);
    window.listView->selectAll();
    window.setStatusActions[2]->trigger();
    window.repaint();
    run.allToM = Seconds(step);
    for (int row = 0; row < window.listCount(); ++row)
        if (window.listLine(row)[1] != 'M') {
            std::fprintf(stderr, "line %d was not set to M\n", row);
            break;
        }

    step.restart();
    window.searchFrom("no such text", 0);
    run.search = Seconds(step);

    step.restart();
    window.listView->scrollToBottom();
    window.repaint();
    run.scroll = Seconds(step);

    window.workspace().projectClean = true; // leave without the question
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const Options options = ParseOptions(argc, argv);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("qvn-gui-bench-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(folder);
    const std::string projectPath = (folder / "large.qvn").string();
    {
        qvn::MainWindow writer(options.languageFolder);
        writer.StartUp({});
        writer.workspace().settings.projectPath = projectPath;
        writer.workspace().settings.localFolder = folder.string();
        FillTable(writer.workspace().table, options.entries);
        if (!qvn::WriteProject(writer.workspace())) {
            std::fprintf(stderr, "cannot write %s\n", projectPath.c_str());
            return 1;
        }
    }

    std::vector<Run> runs;
    for (int i = 0; i < options.runs; ++i)
        runs.push_back(MeasureOnce(options, projectPath));
    const auto median = [&runs](double Run::*field) {
        std::vector<double> values;
        for (const Run& run : runs)
            values.push_back(run.*field);
        return Median(values);
    };
    std::printf("entries %d, runs %d, platform %s (medians)\n", options.entries, options.runs,
                QGuiApplication::platformName().toUtf8().constData());
    std::printf("open (read, sort, list lines, horizontal range)  %.3f s\n", median(&Run::open));
    std::printf("show and first paint                             %.3f s\n", median(&Run::shown));
    std::printf("start to answering a queued event                %.3f s\n", median(&Run::answers));
    std::printf("select all, F3, repaint                          %.3f s\n", median(&Run::allToM));
    std::printf("search that finds nothing                        %.3f s\n", median(&Run::search));
    std::printf("scroll to the last line, repaint                 %.3f s\n", median(&Run::scroll));
    std::filesystem::remove_all(folder);
    return 0;
}
