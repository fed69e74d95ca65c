#pragma once

#include "platform/with_reason.h"

#include <optional>
#include <string>

namespace qvn {

// Where the main window was when it last closed, in pixels of the desktop.
struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;

    bool operator==(const WindowPlace&) const = default;
};

// The place kept per user in window.ini of the user's config folder (or of folder when given);
// nothing when none was kept or the file does not hold a usable one.
std::optional<WindowPlace> ReadWindowPlace(const std::string& folder = {});
// Fails with the reason when the place could not be kept; the window then simply forgets it.
WithReason<> WriteWindowPlace(const WindowPlace& place, const std::string& folder = {});

} // namespace qvn
