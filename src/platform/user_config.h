#pragma once

#include <string>

namespace qvn {

// The user's own folder of this program: $XDG_CONFIG_HOME/quorvane, else ~/.config/quorvane.
std::string UserConfigFolder();
// Creates the folder and any missing parent; folders made here are private to the user. False
// with the folder and the reason when one cannot be made.
bool MakePrivateFolders(const std::string& folder, std::string& failureReason);

} // namespace qvn
