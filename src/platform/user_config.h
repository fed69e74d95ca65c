#pragma once

#include "platform/with_reason.h"

#include <string>

namespace qvn {

// The user's own folder of this program: $XDG_CONFIG_HOME/quorvane, else ~/.config/quorvane.
std::string UserConfigFolder();
// Creates the folder and any missing parent; folders made here are private to the user. Fails
// with the folder and the reason when one cannot be made.
WithReason<> MakePrivateFolders(const std::string& folder);

} // namespace qvn
