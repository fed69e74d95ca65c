/*
 * Stores a window's position, size and maximized state as whole numbers in a small profile file
 * and reads them back. Each value passes through WholeNumber, and a place is returned only if the
 * four numbers of the rectangle are all usable, so a caller gets a complete place or nothing.
 */
#include "platform/window_place.h"

#include "platform/file_replacement.h"
#include "platform/profile_reader.h"
#include "platform/user_config.h"

#include <charconv>
#include <cstring>

namespace qvn {

namespace {

constexpr const char* kSection = "window";
constexpr std::int32_t kValueCapacity = 32;
// Wider or higher than any desktop: a value beyond it is a damaged file, not a place.
constexpr int kLargestExtent = 100000;

std::string PlaceFile(const std::string& folder)
{
    return (folder.empty() ? UserConfigFolder() : folder) + "/window.ini";
}

// Accepts a text only if all of it is one number within the extent; a missing key arrives here as
// an empty text and gives nothing.
std::optional<int> WholeNumber(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that doesn't fit, so "12px" fails on stop != end,
    // and a number too large for int fails on error.
    if (text.empty() || error != std::errc() || stop != end || value < -kLargestExtent ||
        value > kLargestExtent)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<WindowPlace> ReadWindowPlace(const std::string& folder)
{
    const ProfileFile file = ProfileFile::Load(PlaceFile(folder));
    const auto number = [&file](const char* key) {
        return WholeNumber(file.value(kSection, key, kValueCapacity));
    };
    const auto left = number("left");
    const auto top = number("top");
    const auto width = number("width");
    const auto height = number("height");
    const auto maximized = number("maximized");
    // Left and top may be negative, but a size must be above zero. A missing maximized is no
    // reason to refuse the place and reads as false.
    if (!left || !top || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return WindowPlace{*left, *top, *width, *height, maximized.value_or(0) != 0};
}

WithReason<> WriteWindowPlace(const WindowPlace& place, const std::string& folder)
{
    // The folder has to exist before the file can be put into it, so a failure here is returned
    // without trying to write.
    if (WithReason<> made = MakePrivateFolders(folder.empty() ? UserConfigFolder() : folder); !made)
        return made;
    // The section and key names must stay the same as those ReadWindowPlace asks for.
    const std::string text =
        "[window]\r\nleft=" + std::to_string(place.left) + "\r\ntop=" + std::to_string(place.top) +
        "\r\nwidth=" + std::to_string(place.width) + "\r\nheight=" + std::to_string(place.height) +
        "\r\nmaximized=" + (place.maximized ? "1" : "0") + "\r\n";
    return ReplaceFileContents(PlaceFile(folder), text);
}

} // namespace qvn
