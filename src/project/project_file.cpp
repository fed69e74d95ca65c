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
#include "project/password_protection.h"
#include "project/project_lock.h"
#include "project/project_paths.h"
#include "project/upload_journal.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace qvn {

namespace {

constexpr std::int32_t kValueCapacity = 4096;
constexpr std::size_t kWriteBlock = 1 << 20;

std::string MessagePrefix(const Workspace& ws, Message number)
{
    return ReplaceAll(ws.language.LanguageText(number), "&", "") + " ";
}

std::string ErrorText(int error)
{
    return SystemErrorText(error != 0 ? error : EIO);
}

// Shown on the status line and kept for whoever opened the project (the window, a run) to tell.
void NoteSetting(Workspace& ws, const std::string& text, bool stopsUnattendedRuns = false)
{
    ws.status.ShowStatus(text);
    ws.settingNotes.push_back({text, stopsUnattendedRuns});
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

// The log lies beside the project file, its four-character extension replaced by ".log". A project
// file that already ends in ".log" gets ".log" added, so the log never overwrites the project.
std::string LogPathFor(const std::string& projectPath)
{
    if (projectPath.size() <= 4)
        return {};
    if (projectPath.ends_with(".log"))
        return projectPath + ".log";
    return projectPath.substr(0, projectPath.size() - 4) + ".log";
}

std::optional<std::int32_t> WholeNumber(std::string_view text)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Whether the whole number the text begins with (white space skipped, a sign allowed) is other
// than 0; a text without one counts as 0.
bool LeadingIntegerIsNonZero(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\n\v\f\r");
    text = first == std::string_view::npos ? std::string_view() : text.substr(first);
    if (text.starts_with('-') || text.starts_with('+'))
        text.remove_prefix(1);
    const auto digits =
        std::find_if_not(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return std::any_of(text.begin(), digits, [](char c) { return c != '0'; });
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

// The keys a file of an older version does not name: without them, plain FTP as before.
void ReadSecuritySettings(Workspace& ws, const std::string& transport, const std::string& tlsPin,
                          const std::string& sshKey)
{
    ProjectSettings& settings = ws.settings;
    settings.transport = Transport::Ftp;
    if (!transport.empty()) {
        const auto named = TransportNamed(transport);
        // A transport of a later version is no reason to send the password in clear.
        settings.transport = named.value_or(Transport::Ftps);
        if (!named)
            NoteSetting(ws, "The project names the transport \"" + transport +
                                "\", which this version does not know; FTP over TLS is used instead.");
    }
    settings.tlsPin = tlsPin;
    settings.sshKeyAsWritten = IsRelativeProjectPath(sshKey) ? sshKey : std::string();
    settings.sshKey = ResolvedProjectPath(settings.projectPath, sshKey);
}

// A whole number of at least `least`, else the fallback (absent keys, hand-written nonsense).
int NumberAtLeast(const std::string& text, int least, int fallback)
{
    const auto number = WholeNumber(text);
    return number && *number >= least ? *number : fallback;
}

// Seconds with an optional fraction ("2", "0.5"), as milliseconds; the default when absent or no
// such number.
int QuietMilliseconds(const std::string& text)
{
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(seconds >= 0) ||
        seconds > 3600)
        return ProjectSettings::kDefaultQuietMilliseconds;
    return static_cast<int>(std::lround(seconds * 1000));
}

std::string SecondsText(int milliseconds)
{
    std::string text = std::to_string(milliseconds / 1000);
    if (milliseconds % 1000 != 0) {
        std::string fraction = std::to_string(1000 + milliseconds % 1000).substr(1);
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += "." + fraction;
    }
    return text;
}

// Absent, not a number or out of range: one connection, as before the setting existed.
int ConnectionsSetting(const std::string& text)
{
    int connections = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), connections);
    if (error != std::errc() || end != text.data() + text.size() || connections < 1 || connections > 8)
        return 1;
    return connections;
}

// Absent or not a number: no reconnects, as before the setting existed; more than the most: the most.
int RetriesSetting(const std::string& text)
{
    const auto retries = WholeNumber(text);
    return retries && *retries > 0 ? std::min(*retries, kMostRetries) : 0;
}

// The keys for flaky hosts and for what the server is to keep: absent, each leaves the upload as
// it was before them. A value this version does not understand is said on the status line.
void ReadHostSettings(Workspace& ws, const std::function<std::string(const char*)>& general)
{
    ProjectSettings& settings = ws.settings;
    settings.retries = RetriesSetting(general("retries"));
    const std::string order = general("order");
    settings.order = UploadOrderNamed(order).value_or(UploadOrder::RemovalsFirst);
    if (!UploadOrderNamed(order))
        NoteSetting(ws, "The project names the upload order \"" + order +
                            "\", which this version does not know; removals go first.");
    for (const auto& [key, rule] :
         {std::pair{"filemode", &settings.fileMode}, {"foldermode", &settings.folderMode}}) {
        const std::string text = general(key);
        *rule = ModeRuleNamed(text).value_or(ModeRule{});
        if (!ModeRuleNamed(text))
            NoteSetting(ws, std::string("The project's ") + key + "=" + text +
                                " is no octal mode nor \"local\"; the server's own modes are kept.");
    }
    settings.keepTimes = LeadingIntegerIsNonZero(general("keeptimes"));
    const auto rate = WholeNumber(general("ratelimit"));
    settings.rateKiB = rate && *rate > 0 ? *rate : 0;
}

void ReadSettings(Workspace& ws, const ProfileFile& file, bool& passwordLost)
{
    ProjectSettings& settings = ws.settings;
    const auto general = [&](const char* key) { return file.value("general", key, kValueCapacity); };
    settings.toLowerCase = false;
    settings.logPath = LogPathFor(settings.projectPath);
    settings.server = general("server");
    settings.user = general("user");
    settings.passwordVariable = general("passwordenv");
    if (!settings.passwordVariable.empty()) {
        UsePasswordVariable(ws, settings.passwordVariable);
    } else {
        passwordLost = !UnprotectPassword(general("password"), settings.password);
        if (passwordLost)
            settings.password.clear(); // the sealed text is no password to send to a server
    }
    const std::string local = RemovePathSeparator(general("local"));
    settings.localFolderAsWritten = IsRelativeProjectPath(local) ? local : std::string();
    settings.localFolder = ResolvedProjectPath(settings.projectPath, local);
    settings.remoteFolder = general("remote");
    if (!settings.remoteFolder.empty() && !settings.remoteFolder.ends_with("/"))
        settings.remoteFolder += "/";
    const std::string toLowerCase = general("tolowercase");
    if (!toLowerCase.empty())
        settings.toLowerCase = LeadingIntegerIsNonZero(toLowerCase);
    ReadSecuritySettings(ws, general("transport"), general("tlspin"), general("sshkey"));
    // Keys an older file does not have leave the behaviour it was made with.
    settings.temporaryNames = LeadingIntegerIsNonZero(general("tempnames"));
    const std::string verify = general("verify");
    settings.verify = verify.empty() || verify == "off" ? ProjectSettings::Verification::Off
                      : verify == "size"                ? ProjectSettings::Verification::Size
                                                        : ProjectSettings::Verification::Checksum;
    // A mistyped value is no reason to take a shortened file on the server for a good one.
    if (!verify.empty() && verify != "off" && verify != "size" && verify != "checksum")
        NoteSetting(ws, "The project's verify=" + verify +
                            " is none of off, size and checksum; each file sent is checked by its checksum.");
    settings.followLinks = LeadingIntegerIsNonZero(general("followlinks"));
    const std::string maxRemovalsText = general("maxremove");
    const auto maxRemovals = WholeNumber(maxRemovalsText);
    settings.maxRemovals = maxRemovals && *maxRemovals > 0 ? *maxRemovals : 0;
    settings.unreadMaxRemovals.clear();
    if (!maxRemovalsText.empty() && (!maxRemovals || *maxRemovals < 0)) {
        settings.unreadMaxRemovals = maxRemovalsText;
        NoteSetting(ws,
                    "The project's removal cap maxremove=" + maxRemovalsText +
                        " is no whole number of files and folders, so no unattended run of it removes "
                        "anything until it is mended. Write a number such as maxremove=10, or 0 for no cap.",
                    true);
    }
    settings.connections = ConnectionsSetting(general("connections"));
    ReadHostSettings(ws, general);
    const std::string logEncoding = general("logencoding");
    settings.logUtf8 = AsciiLower(logEncoding) == "utf-8";
    if (!logEncoding.empty() && !settings.logUtf8)
        ws.status.ShowStatus("The project names the log encoding \"" + logEncoding +
                             "\", which this version does not know; the log is written as before.");
    settings.planOnlyForRemovals = AsciiLower(general("askplan")) == "removals";
    settings.quietMilliseconds = QuietMilliseconds(general("quiettime"));
    settings.pollSeconds = NumberAtLeast(general("pollinterval"), 1, ProjectSettings::kDefaultPollSeconds);
    settings.maxWatchedFolders = NumberAtLeast(general("maxwatches"), 1, 0);
    // A file that does not name it was made before the check existed: its uploads go as they did.
    settings.safeMode = LeadingIntegerIsNonZero(general("safemode"));
    // Whole: a pattern may end in an escaped blank, and a long list must not be cut.
    settings.excludePatterns = file.wholeValue("general", "exclude");
    settings.protectPatterns = file.wholeValue("general", "protect");
    settings.deleteExcluded = LeadingIntegerIsNonZero(general("deleteexcluded"));
}

std::string VerifyValue(ProjectSettings::Verification verify)
{
    switch (verify) {
    case ProjectSettings::Verification::Size:
        return "size";
    case ProjectSettings::Verification::Checksum:
        return "checksum";
    case ProjectSettings::Verification::Off:
        break;
    }
    return "off";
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

bool HoldsLineBreak(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != text.npos;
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
        const ProfileFile file = ProfileFile::ParseText(settingsText);
        const std::string version = file.value("general", "version", kValueCapacity);
        const bool olderLayout = version != ProgramVersion() && version != "7.0.6";
        ReadSettings(ws, file, passwordLost);
        // A count that is absent or no number reads every line there is.
        const auto count = WholeNumber(file.value("general", "count", kValueCapacity));
        // Only a file that holds such lines has them looked for.
        const EntryLineKinds kinds{olderLayout, text.find(".server=") != std::string_view::npos,
                                   text.find(".new=") != std::string_view::npos};
        ReadEntryLines(ws, text.substr(entries.lines, entries.end - entries.lines),
                       count.value_or(std::numeric_limits<std::int32_t>::max()), kinds,
                       olderLayout ? prefix : "Öffne... ");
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
    for (const auto& [name, value] : {std::pair{"server", &settings.server},
                                      {"user", &settings.user},
                                      {"local folder", &settings.localFolder},
                                      {"remote folder", &settings.remoteFolder},
                                      {"certificate pin", &settings.tlsPin},
                                      {"SSH key file", &settings.sshKey},
                                      {"password variable", &settings.passwordVariable},
                                      {"exclusion patterns", &settings.excludePatterns},
                                      {"protection patterns", &settings.protectPatterns}}) {
        if (HoldsLineBreak(*value))
            return SaveFailed(ws, std::string("the ") + name + " holds a line break");
    }
    std::vector<std::string> header = {
        "[general]",
        "app=Quorvane",
        "version=7.0.6",
        "server=" + settings.server,
        "user=" + settings.user,
        "password=" + storedPassword,
        "local=" +
            ProjectPathToWrite(settings.projectPath, settings.localFolder, settings.localFolderAsWritten),
        "remote=" + settings.remoteFolder,
        "count=" + std::to_string(ws.table.lastIndex),
        std::string("tolowercase=") + (settings.toLowerCase ? "-1" : "0"),
    };
    // Only what differs from plain FTP is written, so a project that never chose another
    // transport stays the file older versions wrote.
    if (settings.transport != Transport::Ftp)
        header.push_back("transport=" + TransportName(settings.transport));
    if (!settings.tlsPin.empty())
        header.push_back("tlspin=" + settings.tlsPin);
    if (!settings.sshKey.empty())
        header.push_back("sshkey=" +
                         ProjectPathToWrite(settings.projectPath, settings.sshKey, settings.sshKeyAsWritten));
    // Written only where they differ from their absence, so an older project saves as it was.
    if (settings.temporaryNames)
        header.push_back("tempnames=1");
    if (settings.verify != ProjectSettings::Verification::Off)
        header.push_back("verify=" + VerifyValue(settings.verify));
    if (settings.maxRemovals > 0)
        header.push_back("maxremove=" + std::to_string(settings.maxRemovals));
    else if (!settings.unreadMaxRemovals.empty())
        header.push_back("maxremove=" + settings.unreadMaxRemovals);
    if (settings.followLinks)
        header.push_back("followlinks=1");
    if (settings.connections != 1)
        header.push_back("connections=" + std::to_string(settings.connections));
    if (settings.retries != 0)
        header.push_back("retries=" + std::to_string(settings.retries));
    if (settings.order != UploadOrder::RemovalsFirst)
        header.push_back("order=" + UploadOrderName(settings.order));
    if (settings.fileMode.from != ModeRule::From::Server)
        header.push_back("filemode=" + ModeRuleName(settings.fileMode));
    if (settings.folderMode.from != ModeRule::From::Server)
        header.push_back("foldermode=" + ModeRuleName(settings.folderMode));
    if (settings.keepTimes)
        header.push_back("keeptimes=1");
    if (settings.rateKiB > 0)
        header.push_back("ratelimit=" + std::to_string(settings.rateKiB));
    if (settings.logUtf8)
        header.push_back("logencoding=utf-8");
    if (settings.planOnlyForRemovals)
        header.push_back("askplan=removals");
    if (!settings.passwordVariable.empty())
        header.push_back("passwordenv=" + settings.passwordVariable);
    if (settings.quietMilliseconds != ProjectSettings::kDefaultQuietMilliseconds)
        header.push_back("quiettime=" + SecondsText(settings.quietMilliseconds));
    if (settings.pollSeconds != ProjectSettings::kDefaultPollSeconds)
        header.push_back("pollinterval=" + std::to_string(settings.pollSeconds));
    if (settings.maxWatchedFolders > 0)
        header.push_back("maxwatches=" + std::to_string(settings.maxWatchedFolders));
    if (settings.safeMode)
        header.push_back("safemode=1");
    if (!settings.excludePatterns.empty())
        header.push_back("exclude=" + settings.excludePatterns);
    if (settings.deleteExcluded)
        header.push_back("deleteexcluded=1");
    if (!settings.protectPatterns.empty())
        header.push_back("protect=" + settings.protectPatterns);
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
