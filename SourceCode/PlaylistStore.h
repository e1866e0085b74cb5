#pragma once

// How playlists sit in the user defaults: the keys of a playlist and its records, each record a
// dictionary keyed by its column identifiers.

#include "PlayerRecords.h"
#include "PropertyList.h"

#include <string>
#include <vector>

namespace tarnolux {

inline const std::string MainLibraryName = "Main Library";
// The fixed playlists, in drawer order; the three in the middle are computed on every switch.
inline const std::vector<std::string> FixedPlaylistNames = {MainLibraryName, "Most Played", "Last Played",
                                                            "Last Added", "Downloads"};
bool isSmartPlaylist(const std::string& name);

// The extensions the player knows (`fileext`), lower case.
std::vector<std::string> knownFileExtensions();

// The keys of playlist name: its records, the selected row, the highlighted column and the search
// text. A name that ends in "_index" or "_highlight" (or holds a "%") is escaped in its keys, so
// that the keys of playlist "X_index" never meet the row key of playlist "X".
std::string playlistKey(const std::string& name);
std::string playlistIndexKey(const std::string& name);
std::string playlistHighlightKey(const std::string& name);
std::string playlistSearchKey(const std::string& name);

// A file name ("tbcol1") or folder ("tbcol3") of a stored record, stored as text or as bytes.
std::string storedPath(const mac::PropertyList& dictionary, const std::string& key);
mac::PropertyList dictionaryFromRecord(const TrackRecord& record);
TrackRecord recordFromDictionary(const mac::PropertyList& dictionary);

// The stored records of a playlist; an absent key gives an empty list.
std::vector<TrackRecord> loadPlaylist(const mac::PropertyList& defaults, const std::string& name);
void storePlaylist(mac::PropertyList& defaults, const std::string& name,
                   const std::vector<TrackRecord>& records);

} // namespace tarnolux
