// The comparison with the server in the window: Files > Compare with server, and the offer of it
// before the first upload of a site that is on the server already.
#include "app/compare_dialog.h"
#include "app/main_window.h"
#include "lang/counted_text.h"
#include "publish/ftp_error_text.h"
#include "publish/remote_compare.h"
#include "publish/session_factory.h"
#include "publish/upload_command.h"

namespace qvn {

namespace {

// No entry is known to be on the server: nothing was ever uploaded or compared.
bool NeverUploaded(const FileTable& table)
{
    for (std::int32_t i = 0; i <= table.lastIndex; ++i)
        if (const FileStatus status = table.entries[static_cast<std::size_t>(i)].status;
            status == FileStatus::Unchanged || status == FileStatus::Remove)
            return false;
    return true;
}

} // namespace

void MainWindow::compareWithServer()
{
    withProjectLocked([&] { compareAndAsk(); });
}

bool MainWindow::compareAndAsk()
{
    if (!UploadSettingsComplete(ws_.settings)) {
        showMessage("Quorvane", language_.LanguageText(Message::CompareNeedsSettings),
                    MessageIcon::Exclamation);
        return false;
    }
    updateWithProgress();
    ws_.cancelRequested = false;
    const bool wasEnabled = inputEnabled();
    setInputEnabled(false);
    const SessionResult<ServerComparison> comparison = CompareProjectWithServer(ws_, [this](bool mayAsk) {
        return MakeSession(ws_.settings, {ws_.screen, ws_.cancelRequested}, {}, mayAsk);
    });
    setInputEnabled(wasEnabled);
    ws_.status.ShowStatus(language_.LanguageText(Message::RunDone));
    if (!comparison) {
        showMessage("Quorvane",
                    language_.LanguageTextArgs(Message::CompareFailed, {ws_.settings.server}) + "\r" +
                        SessionFailureText(comparison.error()),
                    MessageIcon::Exclamation);
        return false;
    }
    if (ws_.settings.verify == ProjectSettings::Verification::Checksum && comparison->bySize) {
        showMessage("Quorvane", language_.LanguageText(Message::CompareNoChecksum), MessageIcon::Exclamation);
        return false;
    }
    CompareDialog dialog(this, ws_.table, *comparison, language_);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ApplyComparison(ws_, *comparison, dialog.chosenForRemoval());
    showUnsavedMark();
    return true;
}

bool MainWindow::offerAdoption()
{
    if (!NeverUploaded(ws_.table) || !UploadSettingsComplete(ws_.settings))
        return true;
    // A folder that cannot be looked at is the upload's to report.
    const SessionResult<std::size_t> items = ServerFolderItems(ws_, [this](bool mayAsk) {
        return MakeSession(ws_.settings, {ws_.screen, ws_.cancelRequested}, {}, mayAsk);
    });
    if (!items || *items == 0)
        return true;
    if (!askYesNo("Quorvane",
                  CountedText(language_.LanguageTextArgs(Message::AdoptOffer, {std::to_string(*items)}))))
        return true;
    return compareAndAsk();
}

} // namespace qvn
