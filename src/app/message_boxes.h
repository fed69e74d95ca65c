#pragma once

#include "platform/screen.h"

#include <QString>
#include <memory>
#include <string>

class QMessageBox;
class QWidget;

namespace qvn {

// Message boxes with the program's own texts, shown as plain text; a carriage return, with or
// without a line feed after it, is a line break.
QString BoxText(const std::string& text);
void ShowMessageBox(QWidget* owner, const std::string& title, const std::string& text, MessageIcon icon);
// true for Yes, false for No (also Escape). yesByDefault false makes No the button Enter presses.
bool AskYesNoBox(QWidget* owner, const std::string& title, const std::string& text, bool yesByDefault = true);
// A question about a risk: a warning icon, the first paragraph as the warning and the rest below
// it, No as the button Enter presses.
bool AskWarningBox(QWidget* owner, const std::string& title, const std::string& text);
// That box, not yet shown.
std::unique_ptr<QMessageBox> WarningBox(QWidget* owner, const std::string& title, const std::string& text);

// The question when another program wrote the project since this window read it.
enum class DiskChoice { Reload, Overwrite, Cancel };
DiskChoice AskReloadOverwriteCancelBox(QWidget* owner, const std::string& title, const std::string& text);
enum class SaveAnswer { Save, Discard, Cancel };
// The unsaved-changes question: Yes, No, or Cancel (also Escape and the close box).
SaveAnswer AskSaveBox(QWidget* owner, const std::string& title, const std::string& text);

} // namespace qvn
