/*
 * Derives the cache folder from the environment; the temporary folder lies inside it.
 */
#include "CacheFolder.h"

#include <cstdlib>

namespace tarnolux {

std::string cacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // An empty or relative XDG_CACHE_HOME is ignored.
    const std::string base = cache && *cache == '/' ? cache : std::string(home ? home : "") + "/.cache";
    return base + "/Tarnolux";
}

std::string temporaryFolder() {
    return cacheFolder() + "/temp";
}

} // namespace tarnolux
