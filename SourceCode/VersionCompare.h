#pragma once

// Ordering of dotted version texts such as "0.4.10" by their numbers.

#include <string>

namespace tarnolux {

// Negative when a is older than b, zero when equal, positive when newer. Parts are compared as
// numbers ("0.4.10" is newer than "0.4.2"); a missing part counts as 0, so "1.0" equals "1";
// text after a part's digits orders as text once the numbers are equal, and a part without
// text is the newer one ("0.5" after "0.5b1").
int compareVersions(const std::string& a, const std::string& b);

} // namespace tarnolux
