#pragma once

// Rewriting the records of every stored playlist in place, one playlist at a time.

#include "PlayerRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace mac {
class PropertyList;
class UserDefaults;
} // namespace mac

namespace tarnolux {

// The playlists named in the drawer's list, in its order and each once; the library first when
// the list lacks it, and the library alone when there is no list.
std::vector<std::string> storedPlaylistNames(const mac::PropertyList& defaults);

// For each stored playlist of storedPlaylistNames that has records: rewrite changes them, they are
// stored again and the defaults are synchronised; then done learns the name.
void rewriteStoredPlaylists(mac::UserDefaults& defaults,
                            const std::function<void(const std::string&, std::vector<TrackRecord>&)>& rewrite,
                            const std::function<void(const std::string&)>& done = {});

} // namespace tarnolux
