/*
 * Tries one login with the project's settings and turns the outcome into text for the user.
 * CheckConnection makes the session and hands it to CheckConnectionWith, which fills a
 * ConnectionCheck; ConnectionCheckText then works from that struct without using the session. A
 * failed login or folder lookup travels inside the struct as its SessionFailure, so the text can
 * give the failure together with its advice.
 */
#include "publish/connection_check.h"

#include "lang/message_numbers.h"
#include "publish/failure_advice.h"
#include "publish/ftp_error_text.h"

namespace qvn {
namespace {

// "web/" names the folder "web"; "/" stays the root.
std::string FolderName(const std::string& remoteFolder)
{
    std::string name = remoteFolder;
    // "web//" loses both slashes, while "//" stops at "/". The size test also keeps back() off an
    // empty string.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

std::string FailureAccount(const LanguageCatalogue& language, const SessionFailure& failure)
{
    return SessionFailureText(failure) + "\n\n" + language.LanguageText(AdviceMessage(failure));
}

} // namespace

ConnectionCheck CheckConnectionWith(RemoteSession& session, const ProjectSettings& settings)
{
    ConnectionCheck check;
    check.remoteFolder = FolderName(settings.remoteFolder);
    check.login = session.open();
    if (check.login)
        check.login = session.connect(settings.server, settings.user, settings.password);
    if (check.login) {
        check.channel = session.channelDescription();
        // The root is there on every server, chrooted or not; a server without MLST has no line
        // naming it in any listing, so looking could only get it wrong.
        if (!check.remoteFolder.empty() && check.remoteFolder != "/")
            check.folderKind = session.kindOf(check.remoteFolder);
    }
    // Runs after a failed open or connect too, so close has to cope with a session that never
    // logged in.
    session.close();
    return check;
}

ConnectionCheck CheckConnection(ProjectSettings& settings, SessionUser user)
{
    const std::unique_ptr<RemoteSession> session = MakeSession(settings, user);
    return CheckConnectionWith(*session, settings);
}

std::string ConnectionCheckText(const LanguageCatalogue& language, const ProjectSettings& settings,
                                const ConnectionCheck& check)
{
    // Has to come first: after a failed login folderKind still holds its default, Folder, and
    // would read as a folder found.
    if (!check.login)
        return language.LanguageTextArgs(Message::ConnectionCheckFailed, {settings.server}) + "\n\n" +
               FailureAccount(language, check.login.error());
    std::string text = language.LanguageTextArgs(Message::ConnectionCheckLoggedIn, {settings.server});
    if (!check.channel.empty())
        text += "\n" + language.LanguageTextArgs(Message::ConnectionCheckChannel, {check.channel});
    text += "\n\n";
    // An empty name was not looked up, so the default Folder must not reach the switch. For "/" it
    // does, and gives the found message.
    if (check.remoteFolder.empty())
        return text + language.LanguageText(Message::ConnectionCheckLoginFolder);
    if (!check.folderKind)
        return text + language.LanguageTextArgs(Message::ConnectionCheckFolderUnknown, {check.remoteFolder}) +
               "\n\n" + FailureAccount(language, check.folderKind.error());
    switch (*check.folderKind) {
    case RemoteKind::Folder:
        return text + language.LanguageTextArgs(Message::ConnectionCheckFolderFound, {check.remoteFolder});
    case RemoteKind::File:
        return text + language.LanguageTextArgs(Message::ConnectionCheckFolderIsFile, {check.remoteFolder});
    case RemoteKind::Missing:
        break;
    }
    return text + language.LanguageTextArgs(Message::ConnectionCheckFolderMissing, {check.remoteFolder});
}

} // namespace qvn
