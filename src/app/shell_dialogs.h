#pragma once

#include <QStringList>
#include <string>

class QWidget;

namespace qvn {

// The standard dialogs. Each returns the chosen path (UTF-8), or an empty text when cancelled.

// An existing file.
std::string OpenFileDialog(QWidget* owner, const QStringList& filters, const std::string& title);
// A file to write, offered as initialName; a name typed without extension gets the extension of
// initialName, and an existing file is only taken after the user agreed to replace it.
std::string SaveFileDialog(QWidget* owner, const QStringList& filters, const std::string& title,
                           const std::string& initialName);
// An existing folder; startFolder is where the browser opens when it is a folder.
std::string BrowseForFolder(QWidget* owner, const std::string& title, const std::string& startFolder);

} // namespace qvn
