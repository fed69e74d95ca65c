#include "project/project_file.h"

#include "platform/ascii_text.h"
#include "platform/file_ops.h"
#include "platform/file_replacement.h"
#include "platform/path_names.h"
#include "platform/profile_reader.h"
#include "platform/string_list.h"
#include "platform/system_info.h"
#include "platform/text_encoding.h"
#include "project/entry_line.h"
#include "project/entry_section.h"
#include "project/general_section.h"
#include "project/password_protection.h"
#include "project/project_lock.h"
#include "project/project_paths.h"
#include "project/upload_journal.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace qvn {

namespace {

constexpr std::size_t kWriteBlock = 1 << 20;

std::string MessagePrefix(const Workspace& ws, Message number)
{
    return ReplaceAll(ws.language.LanguageText(number), "&", "") + " ";
}

std::string ErrorText(int error)
{
    return SystemErrorText(error != 0 ? error : EIO);
}

// The file's bytes; a missing file is an empty one. False with a reason for a file that is there
// but cannot be read.
bool ReadProjectBytes(const std::string& path, std::string& bytes, std::string& failureReason)
{
    bytes.clear();
    if (!FileExists(path) && !FolderExists(path))
        return true;
    auto read = FileReadAll(path);
    if (!read) {
        failureReason = ErrorText(read.error());
        return false;
    }
    bytes = std::move(*read);
    return true;
}

// Why bytes that are there are no whole project file, or empty. Every save ends with a line end
// after its [files] section: a file without them was cut short (a full disk, a copy broken off),
// and what it still says (a local folder cut in the middle) must not be run.
std::string DamageOf(std::string_view bytes)
{
    if (bytes.empty())
        return "it is empty";
    if (!bytes.ends_with('\n'))
        return "it ends inside a line, so it was cut short";
    for (std::string_view rest = bytes; !rest.empty();) {
        const auto end = rest.find('\n');
        const ProfileLine line = ClassifyProfileLine(rest.substr(0, end));
        if (line.kind == ProfileLine::Kind::Section && ProfileNamesEqual(line.name, "files"))
            return {};
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return "it has no [files] section, so it was cut short or is no project file";
}

// Opening nothing leaves the state of a fresh program start, so a later save cannot overwrite the
// unreadable file with an empty table.
void OpenNothing(Workspace& ws, const std::string& failureReason,
                 const std::string& advice = "Check that you may read the file, then open it again.")
{
    const std::string path = ws.settings.projectPath;
    ws.settings = ProjectSettings{};
    ClearTable(ws.table);
    ws.projectClean = true;
    SortTable(ws);
    ws.screen.setWindowTitle(CaptionSuffix());
    ws.screen.showMessage("Quorvane",
                          "The project file " + path + " could not be read: " + failureReason +
                              ".\rNothing was opened. " + advice,
                          MessageIcon::Exclamation);
}

// Buffered output of the project file's lines, all in the encoding chosen for the file.
struct TextLineWriter {
    FileHandle file;
    bool asWindows1252;
    std::string pending;
    bool failed = false;
    int error = 0;
};

bool FlushTextLines(TextLineWriter& out)
{
    if (!out.failed && !out.pending.empty() &&
        !FileWriteAll(out.file, out.pending.data(), out.pending.size())) {
        out.failed = true;
        out.error = errno;
    }
    out.pending.clear();
    return !out.failed;
}

bool EndTextLine(TextLineWriter& out)
{
    out.pending += "\r\n";
    return out.pending.size() < kWriteBlock || FlushTextLines(out);
}

bool WriteTextLine(TextLineWriter& out, const std::string& text)
{
    AppendFileText(out.pending, text, out.asWindows1252);
    return EndTextLine(out);
}

// "nr=" and the entry line, put together in the block being filled rather than as strings of its
// own; then the entry's server stamp where it is known and its mark where it was never uploaded,
// each on a line of its own.
bool WriteEntryLine(TextLineWriter& out, std::int32_t number, const FileEntry& entry)
{
    char digits[16];
    out.pending.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    out.pending += '=';
    AppendEntryFields(out.pending, entry);
    AppendFileText(out.pending, entry.fileName, out.asWindows1252);
    EndTextLine(out);
    if (entry.serverStamp.known) {
        out.pending += ServerStampKey(number);
        out.pending += '=';
        out.pending += FormatServerStamp(entry.serverStamp);
        EndTextLine(out);
    }
    if (entry.neverUploaded) {
        out.pending += NewEntryKey(number);
        out.pending += "=1";
        EndTextLine(out);
    }
    return !out.failed;
}

bool WrittenAsEntry(const FileEntry& entry)
{
    return entry.status != FileStatus::Removed && !entry.fileName.empty() && IsSafeFileName(entry.fileName);
}

// Windows-1252 when every text fits. FitsWindows1252 refuses text whose bytes would read back as
// other UTF-8 text, so a file written this way is never mistaken for UTF-8.
bool ChooseWindows1252(const std::vector<std::string>& header, const FileTable& table)
{
    const auto fits = [](const std::string& text) { return FitsWindows1252(text); };
    if (!std::all_of(header.begin(), header.end(), fits))
        return false;
    for (std::int32_t i = 0; i <= table.lastIndex; ++i) {
        if (WrittenAsEntry(table.entries[i]) && !fits(table.entries[i].fileName))
            return false;
    }
    return true;
}

bool SaveFailed(Workspace& ws, const std::string& reason)
{
    ws.saveFailure = reason;
    ws.status.ShowStatus("The project could not be saved to " + ws.settings.projectPath + ": " + reason +
                         ". The file on disk is unchanged; fix the cause or use Save As, then save again.");
    return false;
}

// A save killed half way leaves its temporary behind; one made while no other process can be
// saving the project clears them. Only where there are some is the lock looked at, so a save
// makes no lock file where there was none.
void RemoveLeftoversOfKilledSaves(const std::string& projectPath)
{
    // Without the project file there is nothing to lock, so nothing says that no first save of it
    // is under way elsewhere.
    if (!FileExists(projectPath) || !HasReplacementLeftovers(projectPath))
        return;
    if (ProjectLock::HeldHere(projectPath)) {
        RemoveReplacementLeftovers(projectPath);
        return;
    }
    const ProjectLock lock(projectPath);
    if (lock.held())
        RemoveReplacementLeftovers(projectPath);
}

// A digest of what a save writes from (the settings, every entry's fields), so it tells whether
// the table or settings changed. It hashes the fields as they are in memory, eight bytes a step: a
// digest is taken at every open and save, and formatting a million entry lines for it, or hashing
// them a byte at a time, would cost as much as the save itself. Each step maps the digest one to
// one, so a change of any one field always changes it.
std::uint64_t ProjectDigest(const ProjectSettings& s, const FileTable& table)
{
    std::uint64_t digest = 14695981039346656037u;
    const auto mix = [&](std::uint64_t word) { digest = std::rotl((digest ^ word) * 1099511628211u, 29); };
    const auto addBytes = [&](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::uint64_t word = 0;
        for (; size >= sizeof word; bytes += sizeof word, size -= sizeof word) {
            std::memcpy(&word, bytes, sizeof word);
            mix(word);
        }
        if (size > 0) {
            word = 0;
            std::memcpy(&word, bytes, size);
            mix(word);
        }
    };
    const auto add = [&](std::string_view text) {
        addBytes(text.data(), text.size());
        mix(text.size()); // keeps "ab","c" apart from "a","bc"
    };
    for (const std::string* text :
         {&s.server, &s.user, &s.password, &s.localFolder, &s.remoteFolder, &s.tlsPin, &s.sshKey,
          &s.passwordVariable, &s.excludePatterns, &s.protectPatterns})
        add(*text);
    const std::int64_t switches[] = {s.toLowerCase,
                                     s.followLinks,
                                     static_cast<std::int64_t>(s.transport),
                                     s.temporaryNames,
                                     s.maxRemovals,
                                     static_cast<std::int64_t>(s.verify),
                                     s.connections,
                                     s.retries,
                                     static_cast<std::int64_t>(s.order),
                                     s.keepTimes,
                                     s.rateKiB,
                                     static_cast<std::int64_t>(s.fileMode.from),
                                     s.fileMode.bits,
                                     static_cast<std::int64_t>(s.folderMode.from),
                                     s.folderMode.bits,
                                     s.logUtf8,

                                     s.quietMilliseconds,
                                     s.pollSeconds,
                                     s.maxWatchedFolders,
                                     s.safeMode,
                                     s.deleteExcluded};
    addBytes(switches, sizeof switches);
    for (std::int32_t i = 0; i <= table.lastIndex; ++i) {
        const FileEntry& entry = table.entries[i];
        const std::int64_t fields[] = {static_cast<std::int64_t>(entry.status),
                                       entry.folder,
                                       entry.size,
                                       entry.writeTime,
                                       entry.crc32,
                                       entry.serverStamp.known,
                                       entry.serverStamp.size,
                                       entry.serverStamp.modified,
                                       entry.neverUploaded};
        addBytes(fields, sizeof fields);
        add(entry.fileName);
    }
    return digest;
}

std::uint64_t ProjectDigest(const Workspace& ws)
{
    return ProjectDigest(ws.settings, ws.table);
}

} // namespace

bool ProjectChangedOnDisk(const Workspace& ws)
{
    return !ws.settings.projectPath.empty() && DiskStampOf(ws.settings.projectPath) != ws.onDisk.stamp;
}

bool HasUnsavedChanges(const Workspace& ws)
{
    // Never read nor written: only what differs from a fresh start would be lost.
    if (ws.onDisk.digest == 0)
        return ProjectDigest(ws) != ProjectDigest(ProjectSettings{}, FileTable{});
    return ProjectDigest(ws) != ws.onDisk.digest;
}

void AcceptProjectOnDisk(Workspace& ws)
{
    ws.onDisk.stamp = DiskStampOf(ws.settings.projectPath);
}

bool ReadProject(Workspace& ws)
{
    const std::string prefix = MessagePrefix(ws, Message::OpenCommand);
    ws.status.ShowStatus(prefix);
    std::string bytes;
    std::string failureReason;
    // Taken before the read: a write in between then shows as a change, never goes unnoticed.
    const DiskStamp stamp = DiskStampOf(ws.settings.projectPath);
    ws.settingNotes.clear();
    if (!ReadProjectBytes(ws.settings.projectPath, bytes, failureReason)) {
        OpenNothing(ws, failureReason);
        ws.onDisk = {};
        return false;
    }
    if (const std::string damage = DamageOf(bytes); stamp.exists && !damage.empty()) {
        OpenNothing(ws, "the file is damaged: " + damage,
                    "It is left as it is; put back a copy from a backup, or open another project.");
        ws.onDisk = {};
        return false;
    }
    ws.projectClean = false;
    ClearTable(ws.table);
    bool passwordLost = false;
    { // the file's text is let go before the list is built, which keeps the peak memory down
        std::string held = std::move(bytes);
        std::string_view text;
        if (const auto utf8 = Utf8FileText(held)) {
            text = *utf8;
        } else {
            held = DecodeFileText(held);
            text = held;
        }
        const EntrySection entries = FindEntrySection(text);
        // The settings are few; the general reader takes them from the text without the entry lines.
        std::string settingsText(text.substr(0, entries.head));
        settingsText += text.substr(entries.end);
        const GeneralSection general = ReadGeneralSection(ws, ProfileFile::ParseText(settingsText));
        passwordLost = general.passwordLost;
        // Only a file that holds such lines has them looked for.
        const EntryLineKinds kinds{general.olderLayout, text.find(".server=") != std::string_view::npos,
                                   text.find(".new=") != std::string_view::npos};
        // A count that is absent or no number reads every line there is.
        ReadEntryLines(ws, text.substr(entries.lines, entries.end - entries.lines),
                       general.count.value_or(std::numeric_limits<std::int32_t>::max()), kinds,
                       general.olderLayout ? prefix : "Öffne... ");
    }
    SortTable(ws);
    ws.onDisk = {stamp, ProjectDigest(ws)};
    // After the digest: what a killed upload did is not in the file yet, so it counts as unsaved.
    if (ReplayUploadJournal(ws)) {
        SortTable(ws);
        NoteSetting(ws,
                    "An upload of this project ended before it could save; what it had done is taken up.");
    }
    ws.screen.setWindowTitle(FileNamePart(ws.settings.projectPath) + CaptionSuffix());
    if (passwordLost)
        ws.status.ShowStatus("The saved password could not be decrypted for this user; enter it again in the "
                             "project settings.");
    return true;
}

void UsePasswordVariable(Workspace& ws, const std::string& name)
{
    ws.settings.passwordVariable = name;
    const char* value = std::getenv(name.c_str());
    ws.settings.password = value ? value : "";
}

void SetProjectFile(Workspace& ws, const std::string& path)
{
    ws.settings.projectPath = path;
    const std::string logPath = LogPathFor(path);
    if (logPath != ws.settings.logPath) {
        ws.settings.logPath = logPath;
        ws.logStarted = false;
    }
}

bool WriteProject(Workspace& ws)
{
    const std::string prefix = MessagePrefix(ws, Message::SaveCommand);
    ws.status.ShowStatus(prefix);
    const ProjectSettings& settings = ws.settings;
    std::string storedPassword;
    // A password from the environment stays there: no key is made and nothing of it is written.
    if (settings.passwordVariable.empty()) {
        WithReason<std::string> protectedPassword = ProtectPassword(settings.password);
        if (!protectedPassword)
            return SaveFailed(ws, "the password could not be protected (" + protectedPassword.error() + ")");
        storedPassword = std::move(*protectedPassword);
    }
    WithReason<std::vector<std::string>> general = GeneralSectionLines(ws, storedPassword);
    if (!general)
        return SaveFailed(ws, general.error());
    std::vector<std::string> header = std::move(*general);
    header.insert(header.end(), {"[files]", "; nr=status;sizeH;sizeL;dateH;dateL;crc32;fileName"});

    RemoveLeftoversOfKilledSaves(settings.projectPath);
    FileReplacement replacement;
    if (!replacement.begin(settings.projectPath))
        return SaveFailed(ws, replacement.failureReason());
    ReplacementLock lock(settings.projectPath, replacement.handle());
    if (!lock.ready())
        return SaveFailed(ws, "the new file could not be locked (" + ErrorText(errno) + ")");
    TextLineWriter out{replacement.handle(), ChooseWindows1252(header, ws.table), {}};
    for (const std::string& line : header)
        WriteTextLine(out, line);
    int previousPercent = 0;
    int currentPercent = 0;
    std::int32_t lineNumber = 0;
    for (std::int32_t i = 0; i <= ws.table.lastIndex && !out.failed; ++i) {
        ws.status.ShowProgress(previousPercent, currentPercent, i, ws.table.lastIndex, prefix);
        const FileEntry& entry = ws.table.entries[i];
        if (WrittenAsEntry(entry))
            WriteEntryLine(out, lineNumber++, entry);
    }
    if (!FlushTextLines(out))
        return SaveFailed(ws, ErrorText(out.error));
    if (!replacement.commit())
        return SaveFailed(ws, replacement.failureReason());
    lock.committed();
    RemoveUploadJournal(settings.projectPath);
    ws.projectClean = true;
    ws.onDisk = {DiskStampOf(settings.projectPath), ProjectDigest(ws)};
    return true;
}

} // namespace qvn
