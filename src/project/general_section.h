#pragma once

#include "platform/profile_reader.h"
#include "platform/with_reason.h"
#include "project/workspace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The [general] section of a project file: the project's settings. A key is written only where its
// setting differs from what a file without the key means, so a project that never used a setting
// saves as older versions wrote it, and reads back as it behaved then.
namespace qvn {

// What the section says beyond the settings.
struct GeneralSection {
    bool passwordLost = false;         // the stored password could not be unsealed for this user
    bool olderLayout = false;          // written by another version, whose entry lines may differ
    std::optional<std::int32_t> count; // the last entry number it names; none when absent or no number
};

// Puts the section's keys into ws.settings. What it cannot take as written is said with NoteSetting
// and replaced by what the key's absence means.
GeneralSection ReadGeneralSection(Workspace& ws, const ProfileFile& file);

// The section's lines, "[general]" first, with the password as it is stored. A reason when a
// setting cannot be written (a line break in a text).
WithReason<std::vector<std::string>> GeneralSectionLines(const Workspace& ws,
                                                         const std::string& storedPassword);

// Shown on the status line and kept for whoever opened the project (the window, a run) to tell.
void NoteSetting(Workspace& ws, const std::string& text, bool stopsUnattendedRuns = false);

} // namespace qvn
