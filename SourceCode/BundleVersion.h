#pragma once

// The program's version, as its bundle states it.

namespace tarnolux {

inline constexpr const char* kBundleVersion = "1.0";

} // namespace tarnolux
