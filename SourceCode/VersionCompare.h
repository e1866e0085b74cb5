#pragma once

// Program versions such as "0.4.10" compared part by part as numbers, so that 0.4.10 is newer
// than 0.4.9.

#include <string>

namespace tarnolux {

// Below 0 when a is older than b, 0 when they are the same version, above 0 when a is newer.
// Parts are separated by dots; a missing part counts as 0 ("0.5" equals "0.5.0"). Each part's
// leading digits compare as a number of any length; what follows them ("b2" in "1.0b2")
// compares as text. Blanks around the whole text are ignored.
int compareVersions(const std::string& a, const std::string& b);

} // namespace tarnolux
