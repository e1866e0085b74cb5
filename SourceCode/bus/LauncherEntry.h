#pragma once

// The progress of a long job on the desktop's launcher (docks and task bars that follow the
// com.canonical.Unity.LauncherEntry signal): the count of what is left and the part done.

#include <string>
#include <vector>

namespace tarnolux {

inline constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr const char* kLauncherEntryPath = "/com/canonical/unity/launcherentry/tarnolux";
inline constexpr const char* kLauncherAppUri = "application://tarnolux.desktop";

// Sends Update on the session bus: numbers are left and done (as drawn on the icon); all of them
// 0 or less hides count and progress. False when there is no session bus.
bool publishLauncherEntry(const std::vector<int>& numbers);

} // namespace tarnolux
