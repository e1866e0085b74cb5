#pragma once

// The playlist drawer's rules, without widgets: the rows (the library, the three smart lists,
// "Downloads", then the user's playlists in the user's order) stored under "ModPlayerPlaylist",
// showing a row through the controller, adding, renaming, deleting and reordering playlists, the
// smart-list settings, and the drops: records onto a playlist, files and web addresses onto a
// row, folders between rows. Main thread only.

#include "modplayer.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnolux {

class PlaylistDrawer {
  public:
    static constexpr const char* RowsKey = "ModPlayerPlaylist";
    static constexpr const char* RowNameKey = "tb2col1";
    static constexpr int FixedRows = 5;

    explicit PlaylistDrawer(modplayer& player) : player(player) {}

    // Reads the stored rows, puts back any missing fixed row at its place and stores the rows.
    void awake();
    const std::vector<std::string>& rows() const { return recordPlaylist; }
    int selectedRow() const { return selected; }
    // Selects the first row of that name; nothing when there is none.
    void selectPlaylistInDrawer(const std::string& name);
    void selectRow(int row) { selected = row >= 0 && row < int(recordPlaylist.size()) ? row : -1; }

    // Shows the stored playlist of that name; loadplaylist shows the selected row's.
    void loadPlaylistWithName(const std::string& name);
    void loadplaylist();

    // Which buttons a selected row enables: the smart-list settings (rows 1-4), delete (above 4).
    static bool settingsEnabled(int row) { return row >= 1 && row <= 4; }
    static bool deleteEnabled(int row) { return row > 4; }
    static bool renameAllowed(int row) { return row > 3; }
    // The row image: "playlistmain" for the library, "playlistintel" for the smart lists and
    // "Downloads", "playlistnormal" for the user's playlists.
    static const char* imageName(const std::string& name);

    // The sheet's confirm button: a new playlist (rename false) or a new name for the selected
    // row. An empty name does nothing; a name that exists shows that playlist instead.
    void addPlaylist(const std::string& name, bool rename);
    // Deletes the selected row (above 3) and its records; the row above is shown.
    void deleteSelected();

    // The smart-list settings sheet: most played count, last played days, last added days.
    struct SmartSettings {
        int countTracks = 20, countDays = 21, countDaysAdded = 21;
    };
    SmartSettings smartSettings() const;
    void applySmartSettings(const SmartSettings& settings);
    // A sheet closed without a change: the window's summary line again.
    void cancelSheet();

    // Dragging rows within the drawer: from (not the library or a smart list) to above row `to`,
    // never above "Downloads"' place. The selection stays on its playlist. False when refused.
    bool canMoveRow(int from, int to) const;
    bool moveRow(int from, int to);
    // Whether a row takes records dragged from the playlist table.
    bool takesRecords(int row) const { return row >= FixedRows && row < int(recordPlaylist.size()); }
    // Records dragged from the playlist table onto a row; each joins unless the playlist holds a
    // record of the same file name. False when the row takes no records.
    bool dropRecords(int row, const std::vector<TrackRecord>& records);
    // Files, folders and web addresses dropped onto a row (row 0: the library).
    bool dropItemsOnRow(int row, const std::vector<std::string>& items);
    // Folders dropped between rows: each becomes a playlist of its name with its modules from
    // every depth; other items are ignored.
    bool dropFolders(const std::vector<std::string>& items);

  private:
    int rowOf(const std::string& name) const;
    void storeRows();
    // Adds every file below folder, all depths, in name order; the dock counts its entries.
    void addFolderTree(const std::string& folder);
    void finishDrop();

    modplayer& player;
    std::vector<std::string> recordPlaylist;
    int selected = -1;
};

} // namespace tarnolux
