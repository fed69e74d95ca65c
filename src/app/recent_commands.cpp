// Project > Recent projects: the last projects the window opened, kept per user.
#include "app/main_window.h"
#include "platform/file_ops.h"
#include "platform/recent_projects.h"

#include <QAction>
#include <QMenu>
#include <filesystem>

namespace qvn {

void MainWindow::fillRecentMenu()
{
    recentMenu->clear();
    const std::vector<std::string> paths = ReadRecentProjects();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const std::string name = path.substr(path.find_last_of('/') + 1);
        // "&1 shop.qvn": the number is the access key; an "&" in the name is shown as it is.
        QAction* item = recentMenu->addAction(
            QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(name).replace("&", "&&")));
        item->setObjectName("meRecent" + QString::number(i + 1));
        item->setToolTip(QString::fromStdString(path));
        connect(item, &QAction::triggered, this, [this, path] { openRecentProject(path); });
    }
    recentMenu->menuAction()->setEnabled(!paths.empty());
}

void MainWindow::openRecentProject(const std::string& path)
{
    if (!FileExists(path)) {
        // A list that cannot be rewritten keeps the path; choosing it again says so again.
        (void)WriteRecentProjects(WithoutRecentProject(ReadRecentProjects(), path));
        showMessage("Quorvane", language_.LanguageTextArgs(Message::RecentProjectMissing, {path}),
                    MessageIcon::Exclamation);
        return;
    }
    if (!AskToSave())
        return;
    setInputEnabled(false);
    readProjectFile(path);
    ws_.status.ShowStatus("fertig");
    setInputEnabled(true);
    listFitWidth();
}

void MainWindow::rememberRecentProject()
{
    // The full path, so that the list works from any folder the program is started in.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(ws_.settings.projectPath, error);
    // A list that cannot be kept is simply not kept: the project itself is open all the same.
    (void)WriteRecentProjects(WithRecentProject(
        ReadRecentProjects(), error ? ws_.settings.projectPath : path.lexically_normal().string()));
}

} // namespace qvn
