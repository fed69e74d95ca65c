#pragma once

#include "platform/with_reason.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qvn {

inline constexpr std::size_t kMostRecentProjects = 8;

// The project files the desktop program opened last, newest first, kept per user in recent.ini of
// the user's config folder (or of folder when given); none when none were kept.
std::vector<std::string> ReadRecentProjects(const std::string& folder = {});
// Fails with the reason when the list could not be kept; the menu then simply forgets it.
WithReason<> WriteRecentProjects(const std::vector<std::string>& paths, const std::string& folder = {});

// The list with path first, once, and at most kMostRecentProjects paths.
std::vector<std::string> WithRecentProject(std::vector<std::string> paths, const std::string& path);
// The list without path.
std::vector<std::string> WithoutRecentProject(std::vector<std::string> paths, const std::string& path);

} // namespace qvn
