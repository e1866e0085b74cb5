#pragma once

#include <string>

namespace tarnolux {

// A finished download: the receiving playlist and the downloaded file in the cache.
struct DownloadResult {
    std::string Playlist;
    std::string Path;
};

} // namespace tarnolux
