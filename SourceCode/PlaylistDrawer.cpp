/*
 * Keeps the drawer's ordered playlist names in recordPlaylist, with a selected index, and after
 * each change to the list mirrors it into player.defaults under RowsKey through storeRows. Showing
 * a row always goes loadplaylist, then loadPlaylistWithName, then player.replaceplaylist with the
 * records stored under that name. Adding, renaming, deleting and moving rows keep the stored
 * records, which are keyed by name, in step with the row list. Drops save the shown playlist
 * before its stored records are read, so edits not yet stored are not lost. Without defaults, rows
 * change only in memory and every playlist loads empty.
 */
#include "PlaylistDrawer.h"

#include "PathText.h"
#include "UserDefaults.h"

#include <algorithm>
#include <filesystem>

namespace tarnolux {

namespace {

bool isWeb(const std::string& item) {
    return item.rfind("http://", 0) == 0 || item.rfind("https://", 0) == 0 || item.rfind("ftp://", 0) == 0;
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

// Stored rows keep their stored order, and a row without a name string is skipped.
void PlaylistDrawer::awake() {
    recordPlaylist.clear();
    if (player.defaults) {
        for (const mac::PropertyList& row :
             player.defaults->dictionaryArrayForKey(RowsKey).value_or(std::vector<mac::PropertyList>{}))
            if (auto name = row.stringForKey(RowNameKey)) recordPlaylist.push_back(*name);
    }
    // Fixed name i goes in at index i, or at the end when the list is shorter. So stored ["Mine"]
    // with fixed name 0 missing becomes [fixed 0, "Mine"].
    for (size_t i = 0; i < FixedPlaylistNames.size(); ++i)
        if (rowOf(FixedPlaylistNames[i]) < 0)
            recordPlaylist.insert(recordPlaylist.begin() + long(std::min(i, recordPlaylist.size())),
                                  FixedPlaylistNames[i]);
    // Stored even when nothing was inserted, which also drops any nameless stored row.
    storeRows();
}

// Returns the first match only, so a duplicate name later in the list can't be reached by name.
int PlaylistDrawer::rowOf(const std::string& name) const {
    const auto found = std::find(recordPlaylist.begin(), recordPlaylist.end(), name);
    return found == recordPlaylist.end() ? -1 : int(found - recordPlaylist.begin());
}

// Rewrites the whole rows array, one dictionary per name under RowNameKey.
void PlaylistDrawer::storeRows() {
    if (player.defaults == nullptr) return;
    std::vector<mac::PropertyList> rows;
    for (const std::string& name : recordPlaylist) {
        mac::PropertyList row;
        row.setString(RowNameKey, name);
        rows.push_back(std::move(row));
    }
    player.defaults->setDictionaryArray(RowsKey, std::move(rows));
    player.defaults->synchronize();
}

// An unknown name leaves the selection as it was.
void PlaylistDrawer::selectPlaylistInDrawer(const std::string& name) {
    const int row = rowOf(name);
    if (row >= 0) selected = row;
}

// Without defaults the player still gets the name, with no records.
void PlaylistDrawer::loadPlaylistWithName(const std::string& name) {
    player.replaceplaylist(
        player.defaults ? loadPlaylist(*player.defaults, name) : std::vector<TrackRecord>(), name);
}

// A selection of -1 or past the end shows nothing.
void PlaylistDrawer::loadplaylist() {
    if (selected >= 0 && selected < int(recordPlaylist.size()))
        loadPlaylistWithName(recordPlaylist[size_t(selected)]);
}

void PlaylistDrawer::addPlaylist(const std::string& name, bool rename) {
    if (name.empty()) return;
    // This holds in rename mode too: the selected row keeps its old name and the existing playlist
    // is shown.
    if (const int existing = rowOf(name); existing >= 0) {
        selected = existing;
        loadplaylist();
        return;
    }
    // Appended at the end, and an empty record array is stored so the name has its key before it
    // is shown.
    if (!rename) {
        recordPlaylist.push_back(name);
        storeRows();
        if (player.defaults) storePlaylist(*player.defaults, name, {});
        selected = int(recordPlaylist.size()) - 1;
        loadplaylist();
        return;
    }
    // renameAllowed refuses rows 0-3 and the unselected -1.
    if (!renameAllowed(selected) || selected >= int(recordPlaylist.size())) return;
    // Copied, because the slot is overwritten below.
    const std::string old = recordPlaylist[size_t(selected)];
    // The shown list may hold changes not yet stored: they move with it.
    const bool shown = player.active_playlist == old;
    if (shown) player.savecurrentplaylist();
    if (player.defaults) {
        // Read after the save, so the records include the shown list's edits. Only the records
        // move: the old index, highlight and search keys are removed, not carried over.
        std::vector<TrackRecord> records = loadPlaylist(*player.defaults, old);
        for (const std::string& key :
             {playlistKey(old), playlistIndexKey(old), playlistHighlightKey(old), playlistSearchKey(old)})
            player.defaults->removeObjectForKey(key);
        // Renamed in place, so the row keeps its position.
        recordPlaylist[size_t(selected)] = name;
        storeRows();
        storePlaylist(*player.defaults, name, records);
        player.defaults->synchronize();
    } else {
        recordPlaylist[size_t(selected)] = name;
    }
    // The player's name changes too, so its next save writes under the new key.
    if (shown) {
        player.active_playlist = name;
        player.setPlaylistwindowTitle();
    }
}

void PlaylistDrawer::deleteSelected() {
    // Rows 0-3 are refused.
    if (selected <= 3 || selected >= int(recordPlaylist.size())) return;
    const std::string name = recordPlaylist[size_t(selected)];
    // Show the row above first: leaving the shown playlist saves it, which must not bring the
    // deleted one back.
    selected -= 1;
    loadplaylist();
    // The original row is selected + 1 again. Example: deleting row 6 shows row 5, then erases
    // index 6.
    recordPlaylist.erase(recordPlaylist.begin() + selected + 1);
    // Keys are removed only after switching away, so the save on leaving can't write them again.
    if (player.defaults) {
        for (const std::string& key :
             {playlistKey(name), playlistIndexKey(name), playlistHighlightKey(name), playlistSearchKey(name)})
            player.defaults->removeObjectForKey(key);
    }
    storeRows();
}

// Each key not stored keeps the struct's default (20, 21, 21); stored values are narrowed to int.
PlaylistDrawer::SmartSettings PlaylistDrawer::smartSettings() const {
    SmartSettings settings;
    if (player.defaults == nullptr) return settings;
    const auto read = [&](const char* key, int& value) {
        if (auto stored = player.defaults->integerForKey(key)) value = int(*stored);
    };
    read("Most_Wanted_Count", settings.countTracks);
    read("Last_Played_Count", settings.countDays);
    read("Last_Added_Count", settings.countDaysAdded);
    return settings;
}

// The title is refreshed because the window's summary line shows these counts.
void PlaylistDrawer::applySmartSettings(const SmartSettings& settings) {
    if (player.defaults == nullptr) return;
    player.defaults->setInteger("Most_Wanted_Count", settings.countTracks);
    player.defaults->setInteger("Last_Played_Count", settings.countDays);
    player.defaults->setInteger("Last_Added_Count", settings.countDaysAdded);
    player.defaults->synchronize();
    player.setPlaylistwindowTitle();
}

// Goes by name, not by row position.
const char* PlaylistDrawer::imageName(const std::string& name) {
    if (name == MainLibraryName) return "playlistmain";
    if (isSmartPlaylist(name) || name == "Downloads") return "playlistintel";
    return "playlistnormal";
}

void PlaylistDrawer::cancelSheet() {
    player.setPlaylistwindowTitle();
}

// A `to` equal to count means after the last row. Example: with 8 rows, from 6 to 8 moves row 6 to
// the end.
bool PlaylistDrawer::canMoveRow(int from, int to) const {
    const int count = int(recordPlaylist.size());
    // The library and the smart lists keep rows 0-3: the rules for those rows go by position.
    return from >= 4 && from < count && to >= FixedRows && to <= count;
}

bool PlaylistDrawer::moveRow(int from, int to) {
    if (!canMoveRow(from, to)) return false;
    const std::string moved = recordPlaylist[size_t(from)];
    // The selected name is captured before the move, and the selection is found again by name
    // afterwards.
    const std::string shown = selected >= 0 ? recordPlaylist[size_t(selected)] : std::string();
    // Moving up: erasing first leaves index `to` unchanged. Moving down: inserting first leaves
    // index `from` unchanged. Example: [a,b,c] at rows 5-7, from 5 to 8 gives [b,c,a]; from 5 to 6
    // inserts a at 6, then erases row 5, leaving the order as it was.
    if (to < from) {
        recordPlaylist.erase(recordPlaylist.begin() + from);
        recordPlaylist.insert(recordPlaylist.begin() + to, moved);
    } else {
        recordPlaylist.insert(recordPlaylist.begin() + to, moved);
        recordPlaylist.erase(recordPlaylist.begin() + from);
    }
    if (!shown.empty()) selectPlaylistInDrawer(shown);
    storeRows();
    return true;
}

bool PlaylistDrawer::dropRecords(int row, const std::vector<TrackRecord>& records) {
    // Rows below FixedRows are refused.
    if (row < FixedRows || row >= int(recordPlaylist.size())) return false;
    const std::string target = recordPlaylist[size_t(row)];
    // The shown playlist takes the records in memory too, so its next save keeps them.
    const bool shown = player.active_playlist == target;
    if (shown) player.savecurrentplaylist();
    std::vector<TrackRecord> scratch =
        player.defaults ? loadPlaylist(*player.defaults, target) : std::vector<TrackRecord>();
    // Duplicates are judged by tbcol1 alone. The list grows as it goes, so a second dragged record
    // with the same file name is skipped too. New records go after the existing ones, in drag
    // order.
    for (const TrackRecord& dragged : records) {
        const bool known = std::any_of(scratch.begin(), scratch.end(),
                                       [&](const TrackRecord& r) { return r.tbcol1 == dragged.tbcol1; });
        if (!known) scratch.push_back(dragged);
    }
    if (player.defaults) {
        storePlaylist(*player.defaults, target, scratch);
        player.defaults->synchronize();
    }
    if (shown) {
        // The shown table takes the merged list, then its search, table and title are refreshed.
        player.record = std::move(scratch);
        if (player.search) player.updateSearch();
        if (player.playlistUi) player.playlistUi->reloadTable();
        player.setPlaylistwindowTitle();
    }
    return true;
}

// Recurses into subfolders. A symlinked folder is not followed, and neither is one whose check
// fails; each is handed to the player as an entry. The dock shows {left, done} before each entry:
// with 3 entries, {3,0}, {2,1}, {1,2}. Nested calls overwrite it with their own counts.
void PlaylistDrawer::addFolderTree(const std::string& folder) {
    const std::vector<std::filesystem::directory_entry> entries = folderEntriesByName(folder);
    std::error_code error;
    int done = 0;
    for (const auto& entry : entries) {
        if (player.playlistUi) player.playlistUi->setDockNumbers({int(entries.size()) - done, done});
        ++done;
        if (entry.is_directory(error) && !entry.is_symlink(error))
            addFolderTree(entry.path().string());
        else
            player.addeintragtotable(entry.path().string(), -1, "");
    }
}

// Clears the dock counts, then stores the shown playlist with what was added.
void PlaylistDrawer::finishDrop() {
    if (player.playlistUi) player.playlistUi->setDockNumbers({0});
    player.savecurrentplaylist();
}

bool PlaylistDrawer::dropFolders(const std::vector<std::string>& items) {
    // The AddScope is held across all the dropped folders.
    const modplayer::AddScope add(player);
    for (const std::string& item : items) {
        if (!isFolder(item)) continue;
        std::string folder = item;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string name = fileNameOf(folder);
        if (name.empty()) continue;
        // A folder whose name is new gets a row and an empty playlist. One with an existing name
        // adds its files to that playlist.
        if (rowOf(name) < 0) {
            recordPlaylist.push_back(name);
            storeRows();
            // A new playlist starts empty; an existing one keeps its records and gains the folder's.
            if (player.defaults) storePlaylist(*player.defaults, name, {});
        }
        // Each folder in turn is selected, shown, filled and saved. The result is true even when
        // nothing was a folder.
        selected = rowOf(name);
        loadplaylist();
        addFolderTree(folder);
        finishDrop();
    }
    return true;
}

bool PlaylistDrawer::dropItemsOnRow(int row, const std::vector<std::string>& items) {
    // Refuses the rows between 0 and FixedRows, that is the smart lists and Downloads. Row 0 and
    // the user's rows take drops.
    if ((row >= 1 && row < FixedRows) || row < 0 || row >= int(recordPlaylist.size())) return false;
    const modplayer::AddScope add(player);
    selected = row;
    // The target is shown first, so addeintragtotable adds to it.
    loadplaylist();
    const std::string target = recordPlaylist[size_t(row)];
    int k = 0;
    for (const std::string& item : items) {
        ++k;
        // Counted after the increment: with 2 items, {1,1} then {0,2}.
        if (player.playlistUi) player.playlistUi->setDockNumbers({int(items.size()) - k, k});
        if (isWeb(item)) {
            // Web addresses are handed to downloadFile with the target's name and are not added
            // here.
            if (player.downloadFile) player.downloadFile(item, target);
        } else if (isFolder(item)) {
            addFolderTree(item);
            // Resets the counts that addFolderTree left.
            if (player.playlistUi) player.playlistUi->setDockNumbers({0});
        } else if (lowerCase(extensionOf(fileNameOf(item))) == "m3u") {
            player.loadm3u(item);
        } else if (const std::string ext = extensionOf(fileNameOf(item));
                   (ext == "mdz" || ext == "zip" || ext == "lha" || ext == "umx") && player.getcheckunzip() &&
                   player.getcheckusemusic() && player.unpackArchive) {
            const std::vector<std::string> unpacked = player.unpackArchive(item);
            // Entries are added from index 1 on.
            for (size_t i = 1; i < unpacked.size(); ++i) player.addeintragtotable(unpacked[i], -1, "");
        } else {
            player.addeintragtotable(item, -1, "");
        }
    }
    // Saved once, after all items.
    finishDrop();
    return true;
}

} // namespace tarnolux
