#pragma once

#include <cstdint>

namespace qvn {

// Every message number of the language file, named once. Captions carry the object name of the
// control they label; a number with a second use names it in its comment.
enum class Message : std::int32_t {
    // Main window menus and menu items
    ProjectMenu = 0,
    NewCommand = 1,
    OpenCommand = 2, // also the open dialog's title and "reading" on the status line, "&" removed
    SaveCommand = 3, // also "writing" on the status line, "&" removed
    SettingsCommand = 4,
    QuitCommand = 5,
    EditMenu = 6,
    ChangeStatusCommand = 7,
    StatusIgnoreCommand = 8,
    StatusUnchangedCommand = 9,
    StatusModifiedCommand = 10,
    StatusRemoveCommand = 11,
    SearchCommand = 12,
    ViewMenu = 13,
    ShowLogCommand = 14, // the view switch while the file list is shown
    DeleteLogCommand = 15,
    FilesMenu = 16,
    UpdateCommand = 17,
    UploadCommand = 18,
    UpdateAndUploadCommand = 19,
    HelpMenu = 20,
    MiniHelpCommand = 21,
    LanguageCommand = 22,
    AboutCommand = 23,
    // Settings dialog
    SettingsTitle = 24,
    ServerLabel = 25,
    UserLabel = 26,
    PasswordLabel = 27,
    LocalFolderLabel = 28, // also the folder browser's prompt
    RemoteFolderLabel = 29,
    EntryCount = 30, // "@" becomes the number of entries
    OkButton = 31,   // both dialogs
    LocalFolderMissing = 32,
    // Status dialog
    StatusTitle = 33,
    StatusIgnoreOption = 34,
    StatusUnchangedOption = 35,
    StatusModifiedOption = 36,
    StatusRemoveOption = 37,
    // Texts of boxes, dialogs and the status line
    MiniHelpText = 38, // every "@" is a line break
    AskToSave = 39,
    ShowFileListCommand = 40, // the view switch while the log is shown
    AllFilesFilter = 41,
    SearchPrompt = 42,
    UpdateChecking = 43,
    UpdateListing = 44,
    UpdateFolderProgress = 45, // %0 the folder's number, %1 the last number
    UpdateFileProgress = 46,   // %0 the file's number, %1 the last number
    RunDone = 47,              // the end of Update and of the upload
    UpdateFoundNoFiles = 48,
    Uploading = 49,     // also the first word of each upload progress text
    SaveAsCommand = 50, // also the save-as dialog's title, "&" removed
    DefaultFileName = 51,
    CancelButton = 52,
    ChangeAllStatusesCommand = 53,
    ToLowerCaseOption = 54,
    SearchAgainCommand = 55,
    // The plan before an upload
    PlanTitle = 56,
    PlanRemovals = 57,  // %0 the number of entries removed from the server
    PlanTransfers = 58, // %0 folders created, %1 files sent, %2 their size
    PlanUploadButton = 59,
    PlanIgnoredRemoved = 60,
    // The end of an upload
    RunSummary = 61,       // %0 sent, %1 removed, %2 failed, %3 bytes, %4 time
    RunFailedHeading = 62, // %0 the number of errors
    ShowLogButton = 63,
    // What to do about the first error of a run
    AdviceLogin = 64,
    AdviceUnknownHost = 65,
    AdviceRefusedConnection = 66,
    AdviceTimeout = 67,
    AdviceConnectionLost = 68,
    AdviceCancelled = 69,
    AdviceRefusedPath = 70,
    AdviceDiskFull = 71,
    AdviceInvalidName = 72,
    AdviceTryLater = 73,
    AdviceDataConnection = 74,
    AdviceSeeLog = 75,
    // Window and dialogs
    SearchNotFound = 76, // %0 the text searched for
    SearchWrapped = 77,
    ProjectFileMissing = 78, // %0 the path given on the command line
    UploadProgress = 79,     // %0 of %1 files, %2 of %3 bytes, %4 per second, %5 left
    UpdateProgress = 80,     // %0 of %1 entries checked
    ListLegend = 81,         // the mini help's second part; every "@" is a line break
    AdviceNoTls = 82,
    AdviceUntrustedServer = 83,
    // Settings dialog, the settings of the converging upload
    TemporaryNamesOption = 84,
    VerifyLabel = 85,
    VerifyChoices = 86, // the choices in the order of Verification, "@" between them
    MaxRemovalsLabel = 87,
    // Settings dialog, the trial login
    ConnectionCheckButton = 88,
    ConnectionCheckLoggedIn = 89, // %0 the server
    ConnectionCheckChannel = 90,  // %0 how the channel is protected, as the session says
    ConnectionCheckLoginFolder = 91,
    ConnectionCheckFolderFound = 92,   // %0 the server's folder
    ConnectionCheckFolderMissing = 93, // %0 the server's folder
    ConnectionCheckFolderIsFile = 94,  // %0 the server's folder
    ConnectionCheckFolderUnknown = 95, // %0 the server's folder; the failure follows
    ConnectionCheckFailed = 96,        // %0 the server; the failure follows
    UpdateSummary = 97,                // %0 new, %1 changed, %2 gone, %3 entries checked, %4 time
    // Settings dialog, the upload's sessions
    ConnectionsLabel = 98, // the upload's sessions at once
    // The window before a project is begun
    BeginHint = 99,
    // Settings dialog: the transport, the SSH key, the log's encoding, a server that is no name
    TransportLabel = 100,
    TransportChoices = 101, // in the order of Transport, "@" between them
    SshKeyLabel = 102,
    SshKeyPlaceholder = 103,
    LogUtf8Option = 104,
    ServerNotAName = 105, // %0 what was typed
    // Escape during an upload
    StopQuestion = 106,
    RunStopped = 107, // %0 files sent of %1 planned
    // Comparing with the server
    CompareCommand = 108,
    CompareTitle = 109,
    CompareSummary =
        110, // %0 compared, %1 how (of CompareMethods), %2 differing, %3 there already, %4 server's own
    CompareMethods = 111, // by size, by size and CRC-32; "@" between them
    CompareServerOnlyNote = 112,
    CompareApplyButton = 113,
    CompareFailed = 114,     // %0 the server; the failure follows
    CompareNoChecksum = 115, // the project checks by CRC-32, the server has none
    AdoptOffer = 116,        // %0 files and folders on the server
    CompareNeedsSettings = 117,
    // The upload's plan, grouped, each entry with its tick
    PlanRemovalGroup = 118, // %0 entries removed
    PlanFolderGroup = 119,  // %0 folders created
    PlanFileGroup = 120,    // %0 files sent, %1 their size
    PlanFilterPlaceholder = 121,
    PlanLeaveOutNote = 122,
    PlanLeftOut = 123, // %0 entries left out of this upload
    PlanOnlyForRemovals = 124,
    // Column headers of the plan and the details view
    PathColumn = 125,
    SizeColumn = 126,
    StatusColumn = 127,
    WrittenColumn = 128,
    // The details view
    DetailsCommand = 129,
    DetailStatusWords = 130, // ignored, unchanged, new, changed, to remove, removed; "@" between them
    // Files safe mode found changed on the server, in the plan
    PlanConflictGroup = 131, // %0 files
    PlanConflictChoices =
        132, // leave for now, overwrite the server's change, keep the server's copy, fetch the
             // server's copy for a look; "@" between
    PlanConflictChange = 133, // %0 what changed, in the run's words
    // Project > Recent projects
    RecentCommand = 134,
    RecentProjectMissing = 135, // %0 the project file
    // The settings for flaky hosts
    RetriesLabel = 136,
    OrderLabel = 137,
    OrderChoices = 138, // in the order of UploadOrder; "@" between them
    FileModeLabel = 139,
    FolderModeLabel = 140,
    ModePlaceholder = 141,
    KeepTimesOption = 142,
    RateLimitLabel = 143,
    ModeNotValid = 144, // %0 what was typed
    // Project > Rules
    RulesCommand = 145,
    RulesTitle = 146,
    RulesExcludeLabel = 147,
    RulesDeleteExcluded = 148,
    RulesProtectLabel = 149,
    RulesLooking = 150,
    RulesRuleColumn = 151,
    RulesExcludedGroup = 152,  // %0 paths
    RulesProtectedGroup = 153, // %0 paths
    // Files > Watch the folder
    WatchCommand = 154,
    WatchStarted = 155,  // %0 the folder, %1 folders watched, %2 the quiet time in seconds
    WatchFallback = 156, // %0 why the watch falls short, %1 seconds between runs
    WatchRunDone = 157,  // %0 what the run did, as the status line tells it
    WatchProjectBusy = 158,
    WatchNeedsSettings = 159,
    WatchEnded = 160,
    WatchWouldEmptySite = 161, // %0 files of the site
    WatchOverRemovalCap = 162, // %0 removals, %1 the cap
    WatchLeftOnServer = 163,   // %0 what the run did, %1 files changed on the server
    // The plan dialog's group of what the protection leaves alone
    PlanProtectedGroup = 164,   // %0 paths
    PlanProtectedReasons = 165, // protected, may hold a protected path; "@" between
    // The mini-help's and the status dialog's line on I beside a rule
    IgnoreAndRules = 166,
    // View > Show excluded paths, and the tooltip of such a path
    ShowExcludedCommand = 167,
    ExcludedByRule = 168, // %0 the rule as SOURCE:LINE:PATTERN
    LastMessage = ExcludedByRule,
};

constexpr std::int32_t MessageNumber(Message message)
{
    return static_cast<std::int32_t>(message);
}

// The status dialog's options follow the status codes from Ignore (-1) on.
constexpr Message StatusOption(int optionIndex)
{
    return static_cast<Message>(static_cast<std::int32_t>(Message::StatusIgnoreOption) + optionIndex);
}

} // namespace qvn
