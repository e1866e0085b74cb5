/*
 * Tests of the playlist drawer against a storesupport Library. The drawer is bound to the
 * library's player, and the test reads its stored rows back from the library's defaults under
 * "ModPlayerPlaylist", one entry per row named by "tb2col1". Rows 0-4 are always the library,
 * three smart lists and "Downloads", and user playlists follow from row 5. Several tests call
 * awake first so that the fixed rows exist before user rows are added or moved.
 */
#include "PlaylistDrawer.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

using storesupport::Library;
using tarnolux::loadPlaylist;
using tarnolux::PlaylistDrawer;
using tarnolux::storePlaylist;
using tarnolux::TrackRecord;

namespace {

using Names = std::vector<std::string>;
// The rows awake shows on a first start, in the order the tests expect.
const Names Fixed = {"Main Library", "Most Played", "Last Played", "Last Added", "Downloads"};

class PlaylistDrawerTest : public ::testing::Test {
  protected:
    // The fixed rows and then user playlists A, B, C, ... of no records.
    void withUserRows(int count) {
        // Awake comes first so that the first user row lands at row 5; each added playlist also
        // becomes the active one.
        drawer.awake();
        for (int i = 0; i < count; ++i) drawer.addPlaylist(std::string(1, char('A' + i)), false);
    }
    // Any stored row without a "tb2col1" string shows as "?", which makes a malformed stored row
    // fail the comparison instead of being skipped.
    Names storedRows() {
        Names names;
        for (const auto& row : lib.defaults.dictionaryArrayForKey("ModPlayerPlaylist")
                                   .value_or(std::vector<mac::PropertyList>{}))
            names.push_back(row.stringForKey("tb2col1").value_or("?"));
        return names;
    }
    // The record's folder and file name are all that the drop and rename tests compare; "0" is the
    // value recordFor in PlayerSupport gives tbcol4.
    TrackRecord record(const std::string& folder, const std::string& name) {
        TrackRecord r;
        r.tbcol1 = name;
        r.tbcol3 = folder;
        r.tbcol4 = "0";
        return r;
    }

    Library lib;
    PlaylistDrawer drawer{lib.player};
};

TEST_F(PlaylistDrawerTest, FixedRowsOnFirstStartAndBackInTheirPlace) {
    drawer.awake();
    EXPECT_EQ(drawer.rows(), Fixed);
    EXPECT_EQ(storedRows(), Fixed);

    // Stored rows without "Downloads" get it back at row 4; one that has it keeps its place.
    mac::PropertyList row;
    std::vector<mac::PropertyList> rows;
    for (const char* name : {"Main Library", "Most Played", "Last Played", "Last Added", "Mine"}) {
        row.setString("tb2col1", name);
        rows.push_back(row.copy());
    }
    lib.defaults.setDictionaryArray("ModPlayerPlaylist", rows);
    drawer.awake();
    EXPECT_EQ(drawer.rows(),
              (Names{"Main Library", "Most Played", "Last Played", "Last Added", "Downloads", "Mine"}));
    drawer.moveRow(4, 6);
    drawer.awake();
    EXPECT_EQ(drawer.rows(),
              (Names{"Main Library", "Most Played", "Last Played", "Last Added", "Mine", "Downloads"}));
}

TEST_F(PlaylistDrawerTest, DraggingRowsKeepsTheLibraryAndSmartListsOnTop) {
    // The target row means "above that row", so a move downwards lands one row higher. For
    // example, 6 above 9 takes row 6 out and puts it back at 8. Rows 0-3 never move, nothing may
    // go above row 4, and 11 is past the end of rows 0-9, so those moves are refused and the row
    // stays where it was.
    struct Case {
        int from, to;
        bool accepted;
        int landsAt;
    };
    for (const Case c : {Case{6, 9, true, 8}, Case{6, 5, true, 5}, Case{6, 4, false, 6}, Case{6, 1, false, 6},
                         Case{0, 7, false, 0}, Case{2, 7, false, 2}, Case{4, 7, true, 6},
                         Case{6, 11, false, 6}, Case{9, 10, true, 9}}) {
        SCOPED_TRACE(std::to_string(c.from) + " above " + std::to_string(c.to));
        withUserRows(5); // rows 5-9
        const std::string moved = drawer.rows()[size_t(c.from)];
        EXPECT_EQ(drawer.moveRow(c.from, c.to), c.accepted);
        EXPECT_EQ(drawer.rows()[size_t(c.landsAt)], moved);
        EXPECT_EQ(storedRows(), drawer.rows());
        // Each case's moves must not carry into the next, since every case expects rows 5-9 as
        // withUserRows lays them out.
        for (int i = 5; i < 10; ++i) { // fresh rows for the next case
            drawer.selectRow(5);
            drawer.deleteSelected();
        }
    }
}

TEST_F(PlaylistDrawerTest, AddingRenamingAndDeleting) {
    withUserRows(1);
    EXPECT_EQ(lib.player.active_playlist, "A");
    // An empty name adds no row: there are still five fixed rows and "A".
    drawer.addPlaylist("", false);
    EXPECT_EQ(drawer.rows().size(), 6u);
    // A name that exists shows that playlist instead.
    drawer.addPlaylist("Main Library", false);
    EXPECT_EQ(lib.player.active_playlist, "Main Library");
    EXPECT_EQ(drawer.selectedRow(), 0);
    // Rows 0-3 keep their names and stay.
    for (int row : {0, 2, 3}) {
        drawer.selectRow(row);
        drawer.addPlaylist("X", true);
        drawer.deleteSelected();
    }
    EXPECT_EQ(drawer.rows(),
              (Names{"Main Library", "Most Played", "Last Played", "Last Added", "Downloads", "A"}));

    // Renaming the shown playlist takes its records, unsaved ones too, and the active name along.
    drawer.selectRow(5);
    drawer.loadplaylist();
    lib.player.record = {record("/m", "one.mod")};
    drawer.addPlaylist("Renamed", true);
    EXPECT_EQ(drawer.rows()[5], "Renamed");
    EXPECT_EQ(lib.player.active_playlist, "Renamed");
    EXPECT_FALSE(lib.defaults.contains(tarnolux::playlistKey("A")));
    EXPECT_EQ(lib.names(loadPlaylist(lib.defaults, "Renamed")), (Names{"one.mod"}));
    lib.player.savecurrentplaylist();
    EXPECT_FALSE(lib.defaults.contains(tarnolux::playlistKey("A")));

    // Deleting the shown playlist shows the row above and leaves no records behind.
    drawer.deleteSelected();
    EXPECT_EQ(drawer.rows(), Fixed);
    EXPECT_EQ(lib.player.active_playlist, "Downloads");
    EXPECT_FALSE(lib.defaults.contains(tarnolux::playlistKey("Renamed")));
    // "Downloads" can go; the next start brings it back.
    drawer.deleteSelected();
    EXPECT_EQ(drawer.rows().size(), 4u);
    drawer.awake();
    EXPECT_EQ(drawer.rows(), Fixed);
}

TEST_F(PlaylistDrawerTest, RecordsDroppedOnAPlaylistJoinOncePerFileName) {
    withUserRows(2); // A at 5, B at 6
    storePlaylist(lib.defaults, "A", {record("/x", "one.mod")});
    const std::vector<TrackRecord> dragged = {record("/y", "one.mod"), record("/y", "two.mod"),
                                              record("/y", "three.mod")};
    // Records are refused on the library, on a smart list, on "Downloads" and past the last row
    // (7).
    for (int refused : {0, 1, 4, 7}) EXPECT_FALSE(drawer.dropRecords(refused, dragged));
    // "one.mod" from /y is not added, because "A" already holds a record of that file name from
    // /x.
    EXPECT_TRUE(drawer.dropRecords(5, dragged));
    EXPECT_EQ(lib.names(loadPlaylist(lib.defaults, "A")), (Names{"one.mod", "two.mod", "three.mod"}));

    // Onto the shown playlist: they are shown and its next save keeps them.
    ASSERT_EQ(lib.player.active_playlist, "B");
    lib.player.record = {record("/z", "four.mod")};
    // When the drop target is the shown playlist, the records go into player.record and not just
    // into the store, so the next save does not overwrite them.
    EXPECT_TRUE(drawer.dropRecords(6, dragged));
    EXPECT_EQ(lib.names(lib.player.record), (Names{"four.mod", "one.mod", "two.mod", "three.mod"}));
    lib.player.savecurrentplaylist();
    EXPECT_EQ(lib.names(loadPlaylist(lib.defaults, "B")),
              (Names{"four.mod", "one.mod", "two.mod", "three.mod"}));
}

TEST_F(PlaylistDrawerTest, DroppedFoldersBecomePlaylistsAndNeverEmptyAnExistingOne) {
    drawer.awake();
    lib.module("mod/Monday.mod", "Chiptunes/a.mod");
    lib.module("mod/fairli.mod", "Chiptunes/deep/er/b.mod");
    lib.module("mod/ode2ptk.mod", "Other/c.mod");
    const std::string chiptunes = lib.folder.file("Chiptunes");
    // Only the folder makes a playlist: a dropped file and a missing path are passed over. Files
    // in nested subfolders (deep/er) are gathered too, and they also join the library.
    EXPECT_TRUE(
        drawer.dropFolders({chiptunes, lib.folder.file("Chiptunes/a.mod"), lib.folder.file("nothing")}));
    EXPECT_EQ(drawer.rows().back(), "Chiptunes");
    EXPECT_EQ(lib.player.active_playlist, "Chiptunes");
    EXPECT_EQ(lib.names(loadPlaylist(lib.defaults, "Chiptunes")), (Names{"a.mod", "b.mod"}));
    EXPECT_EQ(lib.player.main_record.size(), 2u);

    // A folder of an existing playlist's name adds to it.
    lib.module("mod/ode2ptk.mod", "second/Chiptunes/c.mod");
    drawer.selectRow(0);
    drawer.loadplaylist();
    // The trailing slash still yields the name "Chiptunes", so c.mod is added to the existing
    // playlist and no second row appears.
    EXPECT_TRUE(drawer.dropFolders({lib.folder.file("second/Chiptunes/")}));
    EXPECT_EQ(std::count(drawer.rows().begin(), drawer.rows().end(), "Chiptunes"), 1);
    EXPECT_EQ(lib.names(loadPlaylist(lib.defaults, "Chiptunes")), (Names{"a.mod", "b.mod", "c.mod"}));
}

TEST_F(PlaylistDrawerTest, ItemsDroppedOnARow) {
    withUserRows(1);
    const std::string a = lib.module("mod/Monday.mod", "in/a.mod");
    lib.module("mod/fairli.mod", "in/sub/b.mod");
    std::vector<std::pair<std::string, std::string>> downloads;
    lib.player.downloadFile = [&](const std::string& address, const std::string& playlist) {
        downloads.emplace_back(address, playlist);
    };
    // Row 6 is past the last row, and -1 is out of range; nothing from a refused drop reaches the
    // library.
    for (int refused : {1, 2, 3, 4, 6, -1}) EXPECT_FALSE(drawer.dropItemsOnRow(refused, {a}));
    EXPECT_TRUE(lib.player.main_record.empty());

    // Web addresses are handed to downloadFile together with the target playlist's name, while the
    // local folder's files are added directly.
    EXPECT_TRUE(drawer.dropItemsOnRow(5, {"https://example.org/x.mod", lib.folder.file("in")}));
    EXPECT_EQ(downloads,
              (std::vector<std::pair<std::string, std::string>>{{"https://example.org/x.mod", "A"}}));
    EXPECT_EQ(lib.names(loadPlaylist(lib.defaults, "A")), (Names{"a.mod", "b.mod"}));

    // Onto row 0 they go into the library.
    const std::string c = lib.module("mod/ode2ptk.mod", "c.mod");
    EXPECT_TRUE(drawer.dropItemsOnRow(0, {c}));
    EXPECT_EQ(lib.player.active_playlist, "Main Library");
    EXPECT_EQ(lib.names(loadPlaylist(lib.defaults, "Main Library")), (Names{"a.mod", "b.mod", "c.mod"}));
}

TEST_F(PlaylistDrawerTest, SmartListSettings) {
    drawer.awake();
    const auto start = drawer.smartSettings();
    // These are the counts before any are set: 20 tracks, and 21 days for each of the two date
    // lists.
    EXPECT_EQ((std::vector<int>{start.countTracks, start.countDays, start.countDaysAdded}),
              (std::vector<int>{20, 21, 21}));
    drawer.applySmartSettings({50, 7, 3});
    EXPECT_EQ(lib.defaults.integerForKey("Most_Wanted_Count"), 50);
    EXPECT_EQ(lib.defaults.integerForKey("Last_Played_Count"), 7);
    EXPECT_EQ(lib.defaults.integerForKey("Last_Added_Count"), 3);
    EXPECT_EQ(drawer.smartSettings().countDays, 7);
    for (int row = 0; row < 7; ++row) {
        // The settings apply to rows 1-4, which includes "Downloads", while deletion is enabled
        // only for rows past 4.
        EXPECT_EQ(PlaylistDrawer::settingsEnabled(row), row >= 1 && row <= 4);
        EXPECT_EQ(PlaylistDrawer::deleteEnabled(row), row > 4);
    }
}

} // namespace
