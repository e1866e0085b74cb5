#pragma once

#include <string>

namespace tarnolux {

// The download cache: $XDG_CACHE_HOME/Tarnolux (~/.cache/Tarnolux when that is unset).
std::string cacheFolder();

// Where archives are unpacked: the cache's "temp" folder.
std::string temporaryFolder();

} // namespace tarnolux
