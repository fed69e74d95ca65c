/*
 * Wraps QFileDialog for opening a file, saving one and choosing a folder. Each function sets up a
 * dialog of its own on the stack and leaves the running of it to ChosenPath, so cancelling looks
 * the same to callers of all three.
 */
#include "app/shell_dialogs.h"

#include "platform/file_ops.h"
#include "platform/path_names.h"

#include <QFileDialog>

namespace qvn {

namespace {

std::string ChosenPath(QFileDialog& dialog)
{
    // An accepted dialog without a selection counts as cancelled, which also keeps constFirst off
    // an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace

std::string OpenFileDialog(QWidget* owner, const QStringList& filters, const std::string& title)
{
    QFileDialog dialog(owner, QString::fromStdString(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    return ChosenPath(dialog);
}

std::string SaveFileDialog(QWidget* owner, const QStringList& filters, const std::string& title,
                           const std::string& initialName)
{
    QFileDialog dialog(owner, QString::fromStdString(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(ExtensionPart(initialName)));
    dialog.selectFile(QString::fromStdString(initialName));
    return ChosenPath(dialog);
}

std::string BrowseForFolder(QWidget* owner, const std::string& title, const std::string& startFolder)
{
    QFileDialog dialog(owner, QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // A folder that no longer exists is passed over, and the dialog opens where Qt puts it by
    // default.
    if (!startFolder.empty() && FolderExists(startFolder))
        dialog.setDirectory(QString::fromStdString(DiskPath(startFolder)));
    return ChosenPath(dialog);
}

} // namespace qvn
