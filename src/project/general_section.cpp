#include "project/general_section.h"

#include "platform/ascii_text.h"
#include "platform/system_info.h"
#include "project/password_protection.h"
#include "project/project_file.h"
#include "project/project_paths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace qvn {

namespace {

constexpr std::int32_t kValueCapacity = 4096;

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

bool HoldsLineBreak(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) != text.npos;
}

} // namespace

GeneralSection ReadGeneralSection(Workspace& ws, const ProfileFile& file)
{
    GeneralSection section;
    ProjectSettings& settings = ws.settings;
    const auto general = [&](const char* key) { return file.value("general", key, kValueCapacity); };
    const std::string version = general("version");
    section.olderLayout = version != ProgramVersion() && version != "7.0.6";
    section.count = WholeNumber(general("count"));
    settings.toLowerCase = false;
    settings.logPath = LogPathFor(settings.projectPath);
    settings.server = general("server");
    settings.user = general("user");
    settings.passwordVariable = general("passwordenv");
    if (!settings.passwordVariable.empty()) {
        UsePasswordVariable(ws, settings.passwordVariable);
    } else {
        section.passwordLost = !UnprotectPassword(general("password"), settings.password);
        if (section.passwordLost)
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
    return section;
}

WithReason<std::vector<std::string>> GeneralSectionLines(const Workspace& ws,
                                                         const std::string& storedPassword)
{
    const ProjectSettings& settings = ws.settings;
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
            return std::unexpected(std::string("the ") + name + " holds a line break");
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
    return header;
}

void NoteSetting(Workspace& ws, const std::string& text, bool stopsUnattendedRuns)
{
    ws.status.ShowStatus(text);
    ws.settingNotes.push_back({text, stopsUnattendedRuns});
}

} // namespace qvn
