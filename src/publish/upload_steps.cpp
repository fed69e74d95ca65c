#include "publish/upload_steps.h"

#include "platform/file_ops.h"
#include "publish/ftp_error_text.h"
#include "publish/ftp_reply.h"
#include "publish/reconnect_policy.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

namespace qvn {
namespace {

// The operation, unless the name is one no server should be sent.
// The second line of defence after the project reader.
template <typename Operation> SessionResult<> Carry(const FileEntry& entry, Operation operation)
{
    if (!IsSafeFileName(entry.fileName))
        return Failed(SessionError::InvalidName);
    return operation();
}

// A refusal of one name or one file (a permanent 5xx reply), or a local file that is gone or
// cannot be read, concerns that entry alone; anything else means the connection is no longer
// fit for the next entry.
bool ConcernsOneEntry(const SessionFailure& failure)
{
    switch (failure.error) {
    case SessionError::ServerReply: {
        if (!failure.reply)
            return false;
        // A transport without numbered replies (SFTP) words a refusal of the one name instead.
        const std::string last = LastReplyLine(*failure.reply);
        const char first = last.empty() ? '\0' : last[0];
        return first == '5' || (first != '\0' && !std::isdigit(static_cast<unsigned char>(first)));
    }
    case SessionError::InvalidName:
    case SessionError::ItemNotFound:
    case SessionError::Internal:
        return true;
    default:
        return false;
    }
}

template <typename Value> bool IsRefusal(const SessionResult<Value>& outcome)
{
    return !outcome && outcome.error().error == SessionError::ServerReply;
}

std::unexpected<StepFailure> StepFailed(const SessionFailure& failure)
{
    return std::unexpected(StepFailure{SessionFailureText(failure), !ConcernsOneEntry(failure), failure});
}

// A look at the server that did not tell: a broken connection is the news; a server that cannot
// answer leaves the refusal that made the run look as the reason.
std::unexpected<StepFailure> LookFailed(const SessionFailure& refusal, const SessionFailure& lookFailure)
{
    return StepFailed(ConcernsOneEntry(lookFailure) ? refusal : lookFailure);
}

// A refusal of the name a put went to (a server that bars names beginning with a dot, or names
// that long), not of the file: no room (552) is about the file whatever its name.
bool RefusesName(const SessionResult<>& sent)
{
    if (!IsRefusal(sent))
        return false;
    const std::optional<std::string>& reply = sent.error().reply;
    const int code = reply ? ReplyCode(*reply) : 0;
    return code >= 500 && code != 552;
}

// Some servers' checksum command reads a name with blanks as several arguments (XCRC on proftpd),
// so it may refuse such names while it takes all others.
bool MayReadAsSeveralWords(const std::string& remote)
{
    return remote.find_first_of(" \"") != std::string::npos;
}

// FNV-1a: a hash that stays the same from run to run, so a later run finds what this one left.
std::uint32_t StableHash(std::string_view text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

std::string TemporaryFormNote(TemporaryForm form, const SessionFailure& refusal)
{
    const std::string why =
        "note: the server refuses the temporary name (" + SessionFailureText(refusal) + "); ";
    if (form == TemporaryForm::Visible)
        return why + "from now on each file goes up under a temporary name without the leading dot";
    return why + "from now on each file is sent straight to its own name, without a temporary name";
}

// The size the server holds against the entry's.
StepResult SizeMatches(const FileEntry& entry, std::int64_t bytes)
{
    if (bytes < entry.size)
        return std::unexpected(StepFailure{
            entry.fileName + " arrived incomplete: the server holds " + std::to_string(bytes) + " of its " +
                std::to_string(entry.size) + " bytes; it is sent again in the next run",
            false, std::nullopt});
    if (bytes > entry.size)
        return std::unexpected(StepFailure{
            entry.fileName + " arrived damaged: the server holds " + std::to_string(bytes) +
                " bytes for its " + std::to_string(entry.size) + "; it is sent again in the next run",
            false, std::nullopt});
    return {};
}

} // namespace

UploadRules::UploadRules(const ProjectSettings& settings, const FileTable& table)
    : remoteFolder(settings.remoteFolder), temporaryNames(settings.temporaryNames), verify(settings.verify),
      fileMode(settings.fileMode), folderMode(settings.folderMode), keepTimes(settings.keepTimes),
      temporaryForm_(settings.temporaryNames ? TemporaryForm::Hidden : TemporaryForm::None)
{
    if (temporaryNames)
        for (std::int32_t i = 0; i <= table.lastIndex; ++i)
            entryNames_.insert(table.entries[static_cast<std::size_t>(i)].fileName);
}

// A temporary never takes the name of a file of the site.
bool UploadRules::fits(const FileEntry& entry, TemporaryForm form) const
{
    return form == TemporaryForm::None || !entryNames_.contains(TemporaryName(entry.fileName, '\\', form));
}

TemporaryForm UploadRules::temporaryFormOf(const FileEntry& entry) const
{
    const TemporaryForm form = temporaryForm_;
    return fits(entry, form) ? form : TemporaryForm::None;
}

TemporaryForm UploadRules::formAfter(const FileEntry& entry, TemporaryForm refused) const
{
    return refused == TemporaryForm::Hidden && fits(entry, TemporaryForm::Visible) ? TemporaryForm::Visible
                                                                                   : TemporaryForm::None;
}

bool UploadRules::settleOn(TemporaryForm form)
{
    TemporaryForm now = temporaryForm_;
    while (now < form)
        if (temporaryForm_.compare_exchange_weak(now, form))
            return true;
    return false;
}

void UploadRules::notePutBegun(const std::string& temporary)
{
    const std::lock_guard lock(mutex_);
    putsBegun_.insert(temporary);
}

bool UploadRules::putBegun(const std::string& temporary) const
{
    const std::lock_guard lock(mutex_);
    return putsBegun_.contains(temporary);
}

StepResult EntrySteps::remove(const FileEntry& entry)
{
    const std::string remote = RemotePath(rules_.remoteFolder, entry.fileName);
    const SessionResult<> outcome = Carry(
        entry, [&] { return entry.folder ? session_.removeDirectory(remote) : session_.deleteFile(remote); });
    if (entry.status != FileStatus::Remove)
        return {};
    const StepResult removed = outcome ? StepResult{} : goneAnyway(entry, remote, outcome.error());
    if (removed)
        removeLeftoverTemporary(entry);
    return removed;
}

StepResult EntrySteps::goneAnyway(const FileEntry& entry, const std::string& remote,
                                  const SessionFailure& failure)
{
    if (failure.error != SessionError::ServerReply)
        return StepFailed(failure);
    const SessionResult<RemoteKind> kind = session_.kindOf(remote);
    if (!kind)
        return LookFailed(failure, kind.error());
    if (*kind != (entry.folder ? RemoteKind::Folder : RemoteKind::File))
        return {};
    return StepFailed(failure); // a folder that still holds what the table does not remove stays
}

// A process killed during a put of this file left its temporary behind.
void EntrySteps::removeLeftoverTemporary(const FileEntry& entry)
{
    const TemporaryForm form = entry.folder ? TemporaryForm::None : rules_.temporaryFormOf(entry);
    if (form == TemporaryForm::None)
        return;
    (void)session_.deleteFile(TemporaryName(RemotePath(rules_.remoteFolder, entry.fileName), '/', form));
}

StepResult EntrySteps::makeFolder(const FileEntry& entry, const std::string& local)
{
    const std::string remote = RemotePath(rules_.remoteFolder, entry.fileName);
    SessionResult<> made = Carry(entry, [&] { return session_.createDirectory(remote); });
    if (IsRefusal(made)) {
        const SessionResult<RemoteKind> kind = session_.kindOf(remote);
        if (!kind)
            return LookFailed(made.error(), kind.error());
        if (*kind == RemoteKind::Folder)
            return {}; // there already: a site that existed before its project, or a lost reply
        if (*kind == RemoteKind::File) {
            if (const SessionResult<> deleted = session_.deleteFile(remote); !deleted)
                return StepFailed(deleted.error());
            made = session_.createDirectory(remote);
        }
    }
    if (!made)
        return StepFailed(made.error());
    return keepAttributes(entry, local, remote);
}

StepResult EntrySteps::sendFile(const FileEntry& entry, const std::string& local,
                                const TransferProgress& progress)
{
    const std::string remote = RemotePath(rules_.remoteFolder, entry.fileName);
    TemporaryForm form = rules_.temporaryFormOf(entry);
    Put put = putVia(entry, local, remote, form, progress);
    std::optional<SessionFailure> nameRefused;
    while (form != TemporaryForm::None && RefusesName(put.sent)) {
        nameRefused = put.sent.error();
        form = rules_.formAfter(entry, form);
        put = putVia(entry, local, remote, form, progress);
    }
    if (put.sent && nameRefused && rules_.settleOn(form))
        notes_.push_back(TemporaryFormNote(form, *nameRefused));
    bool viaTemporary = form != TemporaryForm::None;
    if (IsRefusal(put.sent) && !viaTemporary) {
        const SessionResult<bool> cleared = clearedOtherKind(remote, RemoteKind::File);
        if (!cleared)
            return LookFailed(put.sent.error(), cleared.error());
        if (*cleared)
            put.sent = session_.putFile(local, remote, progress);
    }
    StepResult outcome =
        put.sent ? verified(entry, put.target, put.resumedFromEarlierRun, put.resumed, !viaTemporary)
                 : StepFailed(put.sent.error());
    // Without the server's CRC-32 the start of a temporary an earlier run left cannot be trusted.
    if (!outcome && put.resumedFromEarlierRun && !checksumUsable(put.target)) {
        const SessionResult<> whole = session_.putFile(local, put.target, progress);
        outcome = whole ? verified(entry, put.target, false) : StepFailed(whole.error());
    }
    if (outcome && viaTemporary)
        outcome = replaced(put.target, remote);
    // A server that will not rename the complete temporary gets the file under its own name, which
    // may be gone by now, and the rest of the run's files too.
    if (!outcome && outcome.error().renameRefused) {
        (void)session_.deleteFile(put.target);
        const SessionResult<> direct = session_.putFile(local, remote, progress);
        if (direct && rules_.settleOn(TemporaryForm::None))
            notes_.push_back(
                "note: the server refuses to rename a file (" + outcome.error().text +
                "); from now on each file is sent straight to its own name, without a temporary name");
        outcome = direct ? verified(entry, remote, false) : StepFailed(direct.error());
        viaTemporary = false;
    }
    if (outcome)
        return keepAttributes(entry, local, remote);
    // The live file stays as it was. A temporary cut off with its connection stays too, for the
    // next try to go on from.
    const std::optional<SessionFailure>& failure = outcome.error().failure;
    if (viaTemporary && IsSafeFileName(entry.fileName) && !(failure && WorthReconnecting(*failure)))
        (void)session_.deleteFile(put.target);
    return outcome;
}

EntrySteps::Put EntrySteps::putVia(const FileEntry& entry, const std::string& local,
                                   const std::string& remote, TemporaryForm form,
                                   const TransferProgress& progress)
{
    if (form == TemporaryForm::None)
        return {.target = remote,
                .sent = Carry(entry, [&] { return session_.putFile(local, remote, progress); })};
    Put put{.target = TemporaryName(remote, '/', form), .sent = {}};
    // A live file is never appended to: only a temporary goes on from where a cut left it.
    const bool begunBefore = rules_.putBegun(put.target);
    std::optional<SessionResult<>> goneOn =
        IsSafeFileName(entry.fileName) ? resumed(entry, local, put.target, progress) : std::nullopt;
    rules_.notePutBegun(put.target);
    // Resumed from a cut of an earlier run, the temporary may hold the start of an older version.
    put.resumed = goneOn.has_value();
    put.resumedFromEarlierRun = goneOn && !begunBefore;
    put.sent = goneOn ? *goneOn : Carry(entry, [&] { return session_.putFile(local, put.target, progress); });
    return put;
}

// What the server holds of the temporary of a large file, and the rest sent after it; nothing
// when a whole put is due. A temporary from an earlier run counts only where the server's CRC-32
// can check the whole file afterwards: the local file may have changed since that run.
std::optional<SessionResult<>> EntrySteps::resumed(const FileEntry& entry, const std::string& local,
                                                   const std::string& temporary,
                                                   const TransferProgress& progress)
{
    if (entry.size < kResumedFrom || !session_.offersResume())
        return std::nullopt;
    if (!rules_.putBegun(temporary) && !checksumUsable(temporary))
        return std::nullopt;
    const SessionResult<std::int64_t> held = session_.size(temporary);
    if (!held || *held <= 0 || *held >= entry.size)
        return std::nullopt;
    SessionResult<> sent = session_.resumeFile(local, temporary, *held, progress);
    if (IsRefusal(sent))
        return std::nullopt; // a server that does not append (proftpd's default) gets the whole file
    return sent;
}

// The mode and time the project wants the server to keep. A server that refuses gets one note
// for the run and is not asked again; the entry itself is in place all the same.
StepResult EntrySteps::keepAttributes(const FileEntry& entry, const std::string& local,
                                      const std::string& remote)
{
    const ModeRule& rule = entry.folder ? rules_.folderMode : rules_.fileMode;
    if (rule.from != ModeRule::From::Server && !rules_.modesRefused) {
        std::uint32_t mode = rule.bits;
        struct stat info {};
        const bool known = rule.from == ModeRule::From::Fixed || stat(DiskPath(local).c_str(), &info) == 0;
        if (rule.from == ModeRule::From::Local)
            mode = static_cast<std::uint32_t>(info.st_mode) & 07777;
        const SessionResult<> set = known ? session_.setMode(remote, mode) : SessionResult<>{};
        if (IsRefusal(set)) {
            if (!rules_.modesRefused.exchange(true))
                notes_.push_back("note: the server does not set modes (" + SessionFailureText(set.error()) +
                                 "); files and folders keep the modes it gives them");
        } else if (!set) {
            return StepFailed(set.error());
        }
    }
    if (entry.folder || !rules_.keepTimes || rules_.timesRefused)
        return {};
    if (!session_.offersModifiedTime()) {
        if (!rules_.timesRefused.exchange(true))
            notes_.push_back(
                "note: the server offers no way to set a file's time (no MFMT); files keep the time "
                "of their upload");
        return {};
    }
    // A FILETIME counts 100 ns from 1601; the server counts seconds from 1970.
    const std::int64_t unixSeconds = entry.writeTime / 10'000'000 - 11'644'473'600;
    const SessionResult<> set = session_.setModifiedTime(remote, unixSeconds);
    if (IsRefusal(set)) {
        if (!rules_.timesRefused.exchange(true))
            notes_.push_back("note: the server does not set file times (" + SessionFailureText(set.error()) +
                             "); files keep the time of their upload");
    } else if (!set) {
        return StepFailed(set.error());
    }
    return {};
}

// Whether the server holds an entry of the other kind at remote; removed now if so.
SessionResult<bool> EntrySteps::clearedOtherKind(const std::string& remote, RemoteKind wanted)
{
    const SessionResult<RemoteKind> kind = session_.kindOf(remote);
    if (!kind)
        return std::unexpected(kind.error());
    if (*kind == RemoteKind::Missing || *kind == wanted)
        return false;
    const SessionResult<> removed =
        *kind == RemoteKind::Folder ? session_.removeDirectory(remote) : session_.deleteFile(remote);
    if (!removed)
        return std::unexpected(removed.error());
    return true;
}

StepResult EntrySteps::verified(const FileEntry& entry, const std::string& remote, bool wholeByChecksum,
                                bool resumed, bool mayListLater)
{
    using Verification = ProjectSettings::Verification;
    Verification verify = wholeByChecksum ? Verification::Checksum : rules_.verify;
    // The connection a cut left behind may still have written after the size the append went on
    // from: a part resumed is held to its size even where the project checks nothing.
    if (verify == Verification::Off && resumed)
        verify = Verification::Size;
    if (verify == Verification::Off)
        return {};
    // A file sent straight to its name waits for its folder's listing; a temporary is checked
    // before it takes the file's name, so that a short one never goes live.
    if (verify == Verification::Size && !resumed && !wholeByChecksum && mayListLater &&
        session_.checksSizesByListing()) {
        sizeLeftToListing_ = remote;
        return {};
    }
    std::optional<SessionFailure> checksumRefusal;
    // An empty file's CRC is known, and some servers refuse to compute one; its size says all.
    if (verify == Verification::Checksum && entry.size > 0 && checksumUsable(remote)) {
        const SessionResult<std::uint32_t> crc = session_.checksum(remote);
        if (crc && *crc != static_cast<std::uint32_t>(entry.crc32))
            return std::unexpected(StepFailure{
                entry.fileName + " arrived damaged: the server's CRC-32 differs from the local file's; "
                                 "it is sent again in the next run",
                false, std::nullopt});
        if (crc)
            return {};
        if (!IsRefusal(crc))
            return StepFailed(crc.error());
        checksumRefusal = crc.error();
    }
    const SessionResult<std::int64_t> bytes = session_.size(remote);
    if (!bytes)
        return StepFailed(bytes.error());
    // The file is there, so the refusal was of the checksum itself: the run asks no more of it.
    if (checksumRefusal)
        noteChecksumRefused(remote, *checksumRefusal);
    if (StepResult held = SizeMatches(entry, *bytes); !held)
        return held;
    if (wholeByChecksum)
        return std::unexpected(StepFailure{entry.fileName +
                                               " could not be checked by the server's CRC-32; it is sent "
                                               "whole again in the next run",
                                           false, std::nullopt});
    return {};
}

bool EntrySteps::checksumUsable(const std::string& remote) const
{
    return session_.offersChecksum() && !rules_.checksumRefused &&
           !(rules_.blankNamesChecksumRefused && MayReadAsSeveralWords(remote));
}

void EntrySteps::noteChecksumRefused(const std::string& remote, const SessionFailure& refusal)
{
    const std::string why = " (" + SessionFailureText(refusal) + "); ";
    if (MayReadAsSeveralWords(remote)) {
        if (!rules_.blankNamesChecksumRefused.exchange(true))
            notes_.push_back("note: the server does not compute a CRC-32 of a name with blanks or quotes" +
                             why + "such files are checked by their size");
    } else if (!rules_.checksumRefused.exchange(true)) {
        notes_.push_back("note: the server offers a CRC-32 but refuses to compute one" + why +
                         "files are checked by their size");
    }
}

// Puts the complete temporary in place of the live file.
StepResult EntrySteps::replaced(const std::string& temporary, const std::string& remote)
{
    const bool deleteFirst = rules_.deleteBeforeRename;
    if (deleteFirst)
        (void)session_.deleteFile(remote); // a new file has none to delete
    SessionResult<> renamed = session_.rename(temporary, remote);
    if (IsRefusal(renamed)) {
        const SessionResult<RemoteKind> kind = session_.kindOf(remote);
        if (!kind)
            return LookFailed(renamed.error(), kind.error());
        if (*kind != RemoteKind::Missing) {
            const SessionResult<> removed =
                *kind == RemoteKind::Folder ? session_.removeDirectory(remote) : session_.deleteFile(remote);
            if (!removed)
                return StepFailed(removed.error());
            renamed = session_.rename(temporary, remote);
            // Told by the one connection that finds it out first.
            if (renamed && *kind == RemoteKind::File && !deleteFirst &&
                !rules_.deleteBeforeRename.exchange(true))
                notes_.push_back(kRenameNote);
        }
    }
    if (IsRefusal(renamed))
        return std::unexpected(
            StepFailure{SessionFailureText(renamed.error()), false, renamed.error(), true});
    if (!renamed)
        return StepFailed(renamed.error());
    return {};
}

std::string TemporaryName(const std::string& name, char separator, TemporaryForm form)
{
    const auto slash = name.find_last_of(separator);
    const std::size_t partStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view part = std::string_view(name).substr(partStart);
    const std::string lead = form == TemporaryForm::Hidden ? "." : "";
    // An ending that no page links to, so a later run knows the name for its own.
    constexpr std::string_view kEnding = ".qvn-part";
    constexpr std::size_t kLongestPart = 255; // bytes in one name on the file systems servers run on
    std::string temporary = lead + std::string(part) + std::string(kEnding);
    if (temporary.size() > kLongestPart) {
        // No longer than the file's own name, which the server takes; the hash of the whole name
        // keeps long names that begin alike apart.
        char mark[10];
        std::snprintf(mark, sizeof mark, "~%08x", StableHash(part));
        std::size_t kept = part.size() - lead.size() - std::strlen(mark) - kEnding.size();
        while (kept > 0 && (static_cast<unsigned char>(part[kept]) & 0xC0) == 0x80)
            --kept; // not inside a UTF-8 character
        temporary = lead + std::string(part.substr(0, kept)) + mark + std::string(kEnding);
    }
    return name.substr(0, partStart) + temporary;
}

std::map<std::string, SessionResult<std::int64_t>>
SizesByListing(RemoteSession& session, const std::string& folder, const std::vector<std::string>& files)
{
    std::map<std::string, SessionResult<std::int64_t>> sizes;
    const SessionResult<std::vector<RemoteItem>> listing = session.listFolder(folder);
    if (!listing) {
        for (const std::string& file : files)
            sizes.emplace(file, std::unexpected(listing.error()));
        return sizes;
    }
    std::unordered_map<std::string, std::int64_t> listed;
    for (const RemoteItem& item : *listing)
        if (item.kind == RemoteKind::File && item.size >= 0)
            listed.emplace(item.name, item.size);
    for (const std::string& file : files) {
        const auto item = listed.find(FolderAndName(file).second);
        sizes.emplace(file,
                      item != listed.end() ? SessionResult<std::int64_t>(item->second) : session.size(file));
    }
    return sizes;
}

StepResult HeldInFull(const FileEntry& entry, const SessionResult<std::int64_t>& bytes)
{
    return bytes ? SizeMatches(entry, *bytes) : StepFailed(bytes.error());
}

std::pair<std::string, std::string> FolderAndName(const std::string& remotePath)
{
    const auto slash = remotePath.rfind('/');
    if (slash == std::string::npos)
        return {"", remotePath};
    return {remotePath.substr(0, slash == 0 ? 1 : slash), remotePath.substr(slash + 1)};
}

std::string RemotePath(const std::string& remoteFolder, const std::string& fileName)
{
    std::string path = remoteFolder + fileName;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

} // namespace qvn
