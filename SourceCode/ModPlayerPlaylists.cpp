// Storing and showing playlists: saving the shown one, switching, following the library, and
// finding records from the table.

#include "PlayJournal.h"
#include "PlaylistTableRules.h"
#include "RecordSort.h"
#include "UserDefaults.h"
#include "modplayer.h"

#include <algorithm>
#include <unordered_map>

namespace tarnolux {

// Stores the shown list under active_playlist with its selected row (-1 without a UI), highlighted
// column and search text, and returns synchronize's result. Without defaults nothing is stored and
// the result is true. It must run while record and active_playlist still describe the list being
// left.
bool modplayer::savecurrentplaylist() {
    if (defaults == nullptr) return true;
    const std::string& a = active_playlist;
    storePlaylist(*defaults, a, record);
    defaults->setInteger(playlistIndexKey(a), playlistUi ? playlistUi->selectedRow() : -1);
    defaults->setString(playlistHighlightKey(a), playlistUi ? playlistUi->highlightedColumn() : "");
    // Library changes made while another playlist is shown.
    if (a != MainLibraryName) storePlaylist(*defaults, MainLibraryName, main_record);
    defaults->setString(playlistSearchKey(a), playlistUi ? playlistUi->searchText() : "");
    if (plays) plays->libraryStored();
    const bool saved = defaults->synchronize();
    if (playlistUi) playlistUi->reloadTable();
    return saved;
}

// Loads the stored library if there is one. Otherwise it writes main_record so the key exists from
// the first start.
void modplayer::loadLibraryAtStart() {
    if (defaults == nullptr) return;
    if (defaults->contains(playlistKey(MainLibraryName)))
        main_record = loadPlaylist(*defaults, MainLibraryName);
    else
        storePlaylist(*defaults, MainLibraryName, main_record);
}

// Unlike replaceplaylist, this sets a row only if one was stored and applies a search only if
// search text was stored. A missing highlight clears the highlight.
void modplayer::restoreShownPlaylist() {
    if (defaults == nullptr) return;
    record = loadPlaylist(*defaults, active_playlist);
    if (playlistUi == nullptr) return;
    playlistUi->reloadTable();
    setPlaylistwindowTitle();
    if (auto row = defaults->integerForKey(playlistIndexKey(active_playlist)))
        playlistUi->selectRow(int(*row));
    playlistUi->setHighlightedColumn(
        defaults->stringForKey(playlistHighlightKey(active_playlist)).value_or(""));
    if (auto text = defaults->stringForKey(playlistSearchKey(active_playlist))) {
        playlistUi->setSearchText(*text);
        updateSearch();
    }
}

// Naming the shown playlist does nothing. The old list is saved before record changes. The three
// smart playlists discard the given records and are rebuilt from main_record as types 4, 5 and 6
// in the order tested. Other playlists are trimmed to the library, and the library keeps the
// records as given.
void modplayer::replaceplaylist(std::vector<TrackRecord> records, const std::string& name) {
    if (name == active_playlist) return;
    if (playlistUi) playlistUi->setProgress(true);
    savecurrentplaylist();
    clearSearch();
    record = std::move(records);
    if (name == "Most Played" || name == "Last Added" || name == "Last Played") {
        updateIntPlaylist(name == "Most Played" ? 4 : name == "Last Added" ? 5 : 6);
    } else if (name != MainLibraryName) {
        updateLocalWithMainplayist();
    }
    active_playlist = name;
    if (playlistUi == nullptr) return;
    playlistUi->reloadTable();
    const std::optional<std::string> highlight =
        defaults ? defaults->stringForKey(playlistHighlightKey(name)) : std::nullopt;
    playlistUi->setHighlightedColumn(highlight.value_or(""));
    // The stored search runs before the row is chosen, so with a search active the row indexes the
    // filtered list, defaulting to 0.
    if (auto text = defaults ? defaults->stringForKey(playlistSearchKey(name)) : std::nullopt) {
        playlistUi->setSearchText(*text);
        updateSearch();
    }
    const auto row = defaults ? defaults->integerForKey(playlistIndexKey(name)) : std::nullopt;
    playlistUi->selectRow(static_cast<int>(row.value_or(0)));
    setPlaylistwindowTitle();
    playlistUi->selectPlaylistInDrawer(name);
    playlistUi->setProgress(false);
}

void modplayer::switchToPlaylistWithName(const std::string& name) {
    // Without defaults an empty list is passed, which the smart playlists still fill from the
    // library.
    replaceplaylist(defaults ? loadPlaylist(*defaults, name) : std::vector<TrackRecord>(), name);
}

// Each record takes the library's record of its file; records whose file left the library go.
void modplayer::updateLocalWithMainplayist() {
    // emplace keeps the first index for a path the library holds twice. Example: library [A, B]
    // and shown [B, C, B], with C not in the library, gives [B, B], both copies of the library's
    // B.
    std::unordered_map<std::string, size_t> library;
    for (size_t i = 0; i < main_record.size(); ++i) library.emplace(main_record[i].fullPath(), i);
    std::vector<TrackRecord> following;
    following.reserve(record.size());
    for (const TrackRecord& shown : record) {
        const auto found = library.find(shown.fullPath());
        // A matching path is not enough: sameFile must also agree, or the record is dropped.
        if (found != library.end() && main_record[found->second].sameFile(shown))
            following.push_back(main_record[found->second]);
    }
    record = std::move(following);
}

void modplayer::didClickTableColumn(const std::string& identifier) {
    if (record.size() < 2 || !isSortKey(identifier)) return;
    // The search result is sorted with the same column and flag, so both lists keep one order.
    const bool descending = runsAscending(record, identifier);
    sortRecords(record, identifier, descending);
    if (search) sortRecords(searchrecord, identifier, descending);
    // With the library shown, record and main_record must stay in one order, because showOriginal
    // selects main_record indices in it.
    if (active_playlist == MainLibraryName) main_record = record;
    if (playlistUi == nullptr) return;
    playlistUi->setHighlightedColumn(identifier);
    playlistUi->reloadTable();
}

void modplayer::clearlist() {
    record.clear();
    searchrecord.clear();
    // Emptying the shown library empties the library: nothing may still point into it.
    if (active_playlist == MainLibraryName) main_record.clear();
}

void modplayer::clearSearch() {
    search = false;
    searchrecord.clear();
    if (playlistUi) playlistUi->setSearchText("");
}

std::string modplayer::getPathOfCurrentSelectedTrack() const {
    const int row = playlistUi ? playlistUi->selectedRow() : -1;
    const std::vector<TrackRecord>& shown = shownRecords();
    // The row indexes shownRecords, which is the search result while a search is active. No UI, no
    // selection or a row past the end gives an empty path.
    return row >= 0 && size_t(row) < shown.size() ? shown[size_t(row)].fullPath() : std::string();
}

void modplayer::showinfinder(const std::optional<std::string>& infoPanelPath) {
    const std::string path = infoPanelPath ? *infoPanelPath : getPathOfCurrentSelectedTrack();
    if (!path.empty() && playlistUi) playlistUi->revealFile(path);
}

void modplayer::showOriginal() {
    const int row = playlistUi ? playlistUi->selectedRow() : -1;
    const std::vector<TrackRecord>& shown = shownRecords();
    // Nothing happens when the library is shown or no row is in range. A null playlistUi also
    // stops here, since its row is -1.
    if (active_playlist == MainLibraryName || row < 0 || size_t(row) >= shown.size()) return;
    const TrackRecord selected = shown[size_t(row)];
    const auto found = std::find_if(main_record.begin(), main_record.end(),
                                    [&](const TrackRecord& r) { return r.sameFile(selected); });
    if (found == main_record.end()) {
        playlistUi->beep();
        return;
    }
    // The index is taken in main_record before switching, then selected in the library.
    const int position = static_cast<int>(found - main_record.begin());
    switchToPlaylistWithName(MainLibraryName);
    playlistUi->selectRow(position);
    playlistUi->focusTable();
}

void modplayer::showCurrentSong(const std::string& playingPath, const std::string& playingPlaylist) {
    if (playingPath.empty() || playingPlaylist.empty()) return;
    // The switch comes first so the search below covers the playing list. If that list has a
    // stored search, a song outside the filter beeps.
    if (playingPlaylist != active_playlist) switchToPlaylistWithName(playingPlaylist);
    const std::vector<TrackRecord>& shown = shownRecords();
    const auto found = std::find_if(shown.begin(), shown.end(),
                                    [&](const TrackRecord& r) { return r.fullPath() == playingPath; });
    if (playlistUi == nullptr) return;
    if (found == shown.end())
        playlistUi->beep();
    else
        playlistUi->selectRow(static_cast<int>(found - shown.begin()));
}

void modplayer::setPlaylistwindowTitle() {
    if (playlistUi)
        playlistUi->setSummary(playlistSummary(shownRecords(), record.size(), search, statusLineTag));
}

} // namespace tarnolux
