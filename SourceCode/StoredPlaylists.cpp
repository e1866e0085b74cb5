/*
 * Lists the playlists recorded in the drawer's stored list, then rewrites the stored records of
 * each one through a caller's function. The defaults are synchronised after every playlist rather
 * than once at the end.
 */
#include "StoredPlaylists.h"

#include "PlaylistStore.h"
#include "UserDefaults.h"

#include <algorithm>

namespace tarnolux {

std::vector<std::string> storedPlaylistNames(const mac::PropertyList& defaults) {
    std::vector<std::string> names;
    // Rows without a string "tb2col1" are skipped, and repeated names are kept once, at their
    // first position.
    for (const auto& row :
         defaults.dictionaryArrayForKey("ModPlayerPlaylist").value_or(std::vector<mac::PropertyList>{}))
        if (auto name = row.stringForKey("tb2col1");
            name && std::find(names.begin(), names.end(), *name) == names.end())
            names.push_back(*name);
    if (std::find(names.begin(), names.end(), MainLibraryName) == names.end())
        names.insert(names.begin(), MainLibraryName);
    return names;
}

void rewriteStoredPlaylists(mac::UserDefaults& defaults,
                            const std::function<void(const std::string&, std::vector<TrackRecord>&)>& rewrite,
                            const std::function<void(const std::string&)>& done) {
    for (const std::string& name : storedPlaylistNames(defaults)) {
        // A named playlist with no stored key is skipped, and done is not called for it.
        if (!defaults.contains(playlistKey(name))) continue;
        std::vector<TrackRecord> records = loadPlaylist(defaults, name);
        rewrite(name, records);
        // The old key is removed before the rewritten records are stored under it.
        defaults.removeObjectForKey(playlistKey(name));
        storePlaylist(defaults, name, records);
        defaults.synchronize();
        if (done) done(name);
    }
}

} // namespace tarnolux
