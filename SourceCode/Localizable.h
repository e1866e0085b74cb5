#pragma once

// The interface texts behind their keys, and the program's version.

#include <string>

namespace tarnolux {

// The text for key; the key itself when it has none.
std::string localizedString(const std::string& key);
// The text for key with its "%@" replaced by value (value appended when it has none).
std::string localizedFormat(const std::string& key, const std::string& value);
// The bundle version ("CFBundleVersion").
std::string bundleVersion();
// "- Tarnolux <version> -", the main window's resting status text.
std::string versionStatusText();

} // namespace tarnolux
