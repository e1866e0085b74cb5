#pragma once

// The check for a newer version of the program: a property list on the web whose "Tarnolux" key
// holds the newest version. The address of that file is a setting; none is built in. The fetch
// blocks, so callers run it on a worker thread.

#include <string>

namespace tarnolux {

struct FetchProgress;

// The user-defaults key of the version file's address.
inline constexpr const char* kUpdateAddressKey = "UpdateCheckAddress";

struct UpdateCheckResult {
    enum Outcome { Newer, UpToDate, NoAddress, Unreadable };
    Outcome outcome = Unreadable;
    std::string remoteVersion; // as read, when it was
    std::string error;         // why nothing was read
};

// Reads the version file at address and compares its version with current, numerically.
// Setting progress->cancel ends the fetch early.
UpdateCheckResult checkForUpdate(const std::string& address, const std::string& current,
                                 FetchProgress* progress = nullptr);

// The "getitnow" message: every "%s" replaced by the version.
std::string fillVersionMessage(const std::string& text, const std::string& version);

} // namespace tarnolux
