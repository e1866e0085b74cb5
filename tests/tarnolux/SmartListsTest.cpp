// Lists derived from the library (smart playlists, the search filter, find-next), deleting
// records and the library clean-ups.

#include "Localizable.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using storesupport::Library;
using tarnolux::TrackRecord;

namespace {

// Flooring to whole seconds before subtracting means a date survives a round trip through the
// store and still compares equal.
TrackRecord::Date daysAgo(int days) {
    // Whole seconds, as the store keeps them.
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
           std::chrono::hours(24 * days);
}

// The record is added 100 days back, which puts it outside the default 21-day span of the date
// lists, unless a test overrides it.
TrackRecord makeRecord(const std::string& name, const std::string& folder = "/music") {
    TrackRecord r;
    r.tbcol1 = name;
    r.tbcol3 = folder;
    r.tbcol4 = "0";
    r.tbcol5 = daysAgo(100);
    return r;
}

// The desktop's Trash lives in a scratch XDG data folder for the test's run.
class ScratchTrash {
  public:
    // XDG_DATA_HOME is pointed at dataHome for the object's lifetime, so trashed files land in
    // dataHome/Trash/files/.
    explicit ScratchTrash(const std::string& dataHome) : trash(dataHome + "/Trash/files/") {
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) saved = old;
        // A separate flag tells an unset variable apart from one that was set to a saved value.
        had = old != nullptr;
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    }
    // The earlier value is put back, or the variable is removed if it was unset before.
    ~ScratchTrash() {
        if (had)
            setenv("XDG_DATA_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    bool holds(const std::string& name) const { return std::filesystem::exists(trash + name); }

  private:
    std::string trash, saved;
    bool had = false;
};

} // namespace

TEST(SmartLists, MostPlayedTakesThePlayedRecordsUpToItsSize) {
    Library library;
    auto& player = library.player;
    // Counts of "0" and "-1" mean the record was not played, so Most Played keeps only 10, 9 and
    // 3, in that order.
    const char* counts[] = {"0", "3", "10", "0", "9", "-1"};
    for (int i = 0; i < 6; ++i) {
        player.main_record.push_back(makeRecord("t" + std::to_string(i) + ".mod"));
        player.main_record.back().tbcol4 = counts[i];
    }
    player.switchToPlaylistWithName("Most Played");
    // Counts compare as numbers: 10 before 9.
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"t2.mod", "t4.mod", "t1.mod"}));
    library.defaults.setInteger("Most_Wanted_Count", 2);
    // Rebuilding list 4, which is Most Played here, with the size set to 2 keeps only the first
    // two entries.
    player.updateIntPlaylist(4);
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"t2.mod", "t4.mod"}));
}

TEST(SmartLists, DateListsKeepTheirDaySpan) {
    Library library;
    auto& player = library.player;
    // Each tuple holds a name, the days since it was played (-1 for never) and the days since it
    // was added.
    for (const auto& [name, played, added] : {std::tuple{"20.mod", 20, 30}, std::tuple{"22.mod", 22, 4},
                                              std::tuple{"never.mod", -1, 6}, std::tuple{"1.mod", 1, 22}}) {
        player.main_record.push_back(makeRecord(name));
        if (played >= 0) player.main_record.back().tbcol6 = daysAgo(played);
        player.main_record.back().tbcol5 = daysAgo(added);
    }
    // Default span 21 days, newest first.
    player.updateIntPlaylist(6);
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"1.mod", "20.mod"}));
    // List 5 (last added, 21 days) takes 22.mod (4 days) and never.mod (6 days). It drops 20.mod
    // (30 days) and 1.mod (22 days).
    player.updateIntPlaylist(5);
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"22.mod", "never.mod"}));
    library.defaults.setInteger("Last_Added_Count", 5);
    library.defaults.setInteger("Last_Played_Count", 25);
    // With a 5-day span, only 22.mod, added 4 days ago, still fits.
    player.updateIntPlaylist(5);
    EXPECT_EQ(library.names(player.record), std::vector<std::string>{"22.mod"});
    player.updateIntPlaylist(6);
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"1.mod", "20.mod", "22.mod"}));
}

TEST(SmartLists, TheFilterKeepsRecordsHoldingEveryWord) {
    Library library;
    auto& player = library.player;
    // Every word must appear somewhere in a record, case ignored, across the name, the title, the
    // folder and the tracker. b.mod lacks "ambient", ambient.xm lacks "1993", and c.mod matches
    // through its title and tracker.
    player.record = {makeRecord("a.mod", "/mods/1993"), makeRecord("b.mod", "/mods/1993"),
                     makeRecord("ambient.xm", "/mods/1994"), makeRecord("c.mod", "/mods")};
    player.record[0].tbcol2 = "Deep AMBIENT";
    player.record[3].tbcol2 = "ambient";
    player.record[3].tbcol_tracker = "Protracker 1993";
    // Extra spaces and letter case in the text must not change the result.
    for (const char* text : {"ambient 1993", "  Ambient   1993 "}) {
        library.ui.searchField = text;
        player.updateSearch();
        EXPECT_TRUE(player.search);
        EXPECT_EQ(library.names(player.searchrecord), (std::vector<std::string>{"a.mod", "c.mod"})) << text;
    }
    // While a search is active, the shown records are the search result.
    EXPECT_EQ(player.shownRecords().size(), 2u);
    // Text made only of spaces ends the search and empties the result.
    library.ui.searchField = "  ";
    player.updateSearch();
    EXPECT_FALSE(player.search);
    EXPECT_TRUE(player.searchrecord.empty());
}

TEST(SmartLists, FindNextWrapsAndBeepsWhenOnlyTheStartMatches) {
    Library library;
    auto& player = library.player;
    player.record = {makeRecord("intro.mod"), makeRecord("b.mod"), makeRecord("c.mod"),
                     makeRecord("outro.mod")};
    player.record[1].tbcol2 = "The Intro Theme";
    int stops = 0, plays = 0;
    player.stopPlayback = [&] { ++stops; };
    player.startPlayback = [&] { ++plays; };

    library.ui.selection = {3};
    // Starting after the last row, the search wraps to row 0 and matches the file name without
    // regard to case.
    player.searchnow("INTRO", false, false); // from the last row on at row 0
    EXPECT_EQ(library.ui.selection, std::vector<int>{0});
    // With the third argument true, the title "The Intro Theme" matches at row 1 instead.
    player.searchnow("intro", false, true); // track name
    EXPECT_EQ(library.ui.selection, std::vector<int>{1});
    // Together, the two matches count two playback calls.
    EXPECT_EQ(stops + plays, 2);
    library.ui.selection = {0};
    // Going backwards from row 0 wraps to the last row, outro.mod, before it could reach
    // intro.mod.
    player.searchnow("tro", true, false); // backwards from row 0 at the last row
    EXPECT_EQ(library.ui.selection, std::vector<int>{3});
    player.searchnow("c.mod", false, false);
    library.ui.selection = {2};
    // When only the selected row matches, the selection stays and the program beeps once. The
    // search before it found row 2 from row 3 without beeping.
    player.searchnow("c.mod", false, false);
    EXPECT_EQ(library.ui.selection, std::vector<int>{2});
    EXPECT_EQ(library.ui.beeps, 1);
    // An empty search text does nothing and makes no beep.
    player.searchnow("", false, false);
    EXPECT_EQ(library.ui.beeps, 1);
}

TEST(CleanUp, DeletingFromAPlaylistAndFromTheLibrary) {
    Library library;
    ScratchTrash trash(library.folder.file("data"));
    auto& player = library.player;
    player.checkusemusic = true;
    player.musicFolder = library.folder.file("Music");
    const std::string inMusic = library.empty("Music/a.mod");
    const std::string outside = library.empty("elsewhere/b.mod");
    for (const std::string& path : {inMusic, outside, library.empty("Music/c.mod")})
        player.addeintragtotable(path, -1, "");
    // "b.mod" was copied into the music folder; its record points there. Make it point outside
    // again, as a record made before the music folder was in use does.
    player.main_record[1].tbcol3 = library.folder.file("elsewhere");
    tarnolux::storePlaylist(library.defaults, "Mine", player.main_record);
    player.switchToPlaylistWithName("Mine");

    // Delete in an ordinary playlist: no question, the library keeps the record.
    library.ui.selection = {2};
    // Deleting in an ordinary playlist asks nothing and removes row 2 from the playlist only. The
    // selection moves to row 1, the last row left.
    player.deleteonkeydown(false);
    EXPECT_TRUE(library.ui.questions.empty());
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"a.mod", "b.mod"}));
    EXPECT_EQ(player.main_record.size(), 3u);
    EXPECT_EQ(library.ui.selection, std::vector<int>{1});

    // Option-Delete, declined: nothing changes.
    library.ui.selection = {0, 1};
    library.ui.confirmAnswer = false;
    // The Option-delete asks once; with the answer declined, both records stay.
    player.deleteonkeydown(true);
    EXPECT_EQ(library.ui.questions.size(), 1u);
    EXPECT_EQ(player.record.size(), 2u);

    // Confirmed: out of the playlist and the library; only the music folder's file is trashed.
    bool playingStopped = false;
    // b.mod counts as the playing record, so removing it must stop playback.
    player.isPlayingRecord = [&](const TrackRecord& r) { return r.tbcol1 == "b.mod"; };
    player.stopPlayback = [&] { playingStopped = true; };
    library.ui.confirmAnswer = true;
    player.deleteonkeydown(true);
    EXPECT_TRUE(playingStopped);
    EXPECT_TRUE(player.record.empty());
    EXPECT_EQ(library.names(player.main_record), std::vector<std::string>{"c.mod"});
    // a.mod sat in the music folder, so its file goes to the scratch Trash. b.mod's file outside
    // is kept, and the reduced library is saved as "Main Library".
    EXPECT_FALSE(std::filesystem::exists(inMusic));
    EXPECT_TRUE(trash.holds("a.mod"));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(tarnolux::loadPlaylist(library.defaults, "Main Library"), player.main_record);

    // In the library: asks, and removes the record and its file in the music folder.
    player.switchToPlaylistWithName("Main Library");
    library.ui.selection = {0};
    // confirmAnswer is still true. Deleting in the library always asks, here the third question,
    // and trashes c.mod from the music folder.
    player.deleteonkeydown(false);
    EXPECT_EQ(library.ui.questions.size(), 3u);
    EXPECT_TRUE(player.main_record.empty());
    EXPECT_TRUE(trash.holds("c.mod"));
    // Nothing selected: nothing.
    library.ui.selection = {};
    player.deleteonkeydown(false);
    EXPECT_EQ(library.ui.questions.size(), 3u);
}

TEST(CleanUp, DeletingWhileSearchingTakesTheRecordFromBothLists) {
    Library library;
    auto& player = library.player;
    // With the music folder off, added files stay where they are, so a deletion removes no file.
    player.checkusemusic = false;
    for (const char* name : {"a.mod", "ab.mod", "c.mod"})
        player.addeintragtotable(library.empty(name), -1, "");
    library.ui.searchField = "b";
    player.updateSearch();
    // Row 0 is a row of the search result, ab.mod, and not of the library.
    library.ui.selection = {0};
    // The row leaves both the search result and the library, but ab.mod's file stays.
    player.deleteonkeydown(false); // the library is shown: asks
    EXPECT_EQ(library.ui.questions,
              std::vector<std::string>{"Delete Tracks: Remove the selected tracks from the library?"});
    EXPECT_TRUE(player.searchrecord.empty());
    EXPECT_EQ(library.names(player.main_record), (std::vector<std::string>{"a.mod", "c.mod"}));
    EXPECT_TRUE(std::filesystem::exists(library.folder.file("ab.mod")));
}

TEST(CleanUp, ResettingCountersReachesTheLibraryWhenItIsShown) {
    Library library;
    auto& player = library.player;
    player.main_record = {makeRecord("a.mod"), makeRecord("b.mod"), makeRecord("c.mod")};
    for (auto& r : player.main_record) r.tbcol4 = "7";
    player.record = player.main_record;
    library.ui.searchField = "b";
    player.updateSearch();
    // Row 0 of the search result is b.mod. Its count is reset in the search result, the shown
    // list, the library and the saved library, while a.mod keeps its 7.
    library.ui.selection = {0};
    player.resetCounter();
    EXPECT_EQ(player.searchrecord[0].tbcol4, "0");
    EXPECT_EQ(player.record[1].tbcol4, "0");
    EXPECT_EQ(player.main_record[1].tbcol4, "0");
    EXPECT_EQ(player.main_record[0].tbcol4, "7");
    EXPECT_EQ(tarnolux::loadPlaylist(library.defaults, "Main Library")[1].tbcol4, "0");
}

TEST(CleanUp, DuplicatesAreTheSameFileNotTheSameNameInAnyCase) {
    Library library;
    auto& player = library.player;
    // Only records 1 and 5 share both the folder and the exact name. Records that differ only in
    // case, or sit in /other, are different files and stay.
    player.main_record = {makeRecord("Tune.mod"), makeRecord("tune.mod"),           makeRecord("b.mod"),
                          makeRecord("TUNE.MOD"), makeRecord("tune.mod", "/other"), makeRecord("tune.mod")};
    // The record at index 5 keeps its count of 4, which shows the later record of the pair is the
    // one kept.
    player.main_record[5].tbcol4 = "4"; // the later copy of /music/tune.mod stays
    player.record = player.main_record;
    player.deleteDuplicateSongs();
    ASSERT_EQ(player.main_record.size(), 5u);
    EXPECT_EQ(library.names(player.main_record),
              (std::vector<std::string>{"b.mod", "Tune.mod", "TUNE.MOD", "tune.mod", "tune.mod"}));
    EXPECT_EQ(player.main_record[4].tbcol4, "4");
    // The shown library and the saved "Main Library" both take the reduced list.
    EXPECT_EQ(player.record, player.main_record);
    EXPECT_EQ(tarnolux::loadPlaylist(library.defaults, "Main Library"), player.main_record);
}

TEST(CleanUp, NonModulesLeaveTheLibraryButWebAndUnmountedRecordsStay) {
    Library library;
    auto& player = library.player;
    const std::string folder = library.folder.path().string();
    library.module("mod/ponylips.mod", "song.mod");
    library.folder.write("notes.txt",
                         testsupport::Bytes().put(0, "Readme\nThis folder holds my modules.\nHave fun!\n"));
    // pack.zip is an empty file.
    library.empty("pack.zip");
    // notes.txt is plain text and gone.mod has no file. Both records leave the library. The web
    // folder and the folder under /media are not checked and stay, as does pack.zip. The expected
    // library is in name order.
    player.main_record = {makeRecord("song.mod", folder),
                          makeRecord("notes.txt", folder),
                          makeRecord("gone.mod", folder),
                          makeRecord("pack.zip", folder),
                          makeRecord("web.mod", "https://example.org/mods"),
                          makeRecord("far.mod", "/media/nobody/USBSTICK/mods")};
    tarnolux::storePlaylist(library.defaults, "Mine", {player.main_record[1], player.main_record[0]});
    player.switchToPlaylistWithName("Mine");
    player.deleteNonMusicFiles();
    EXPECT_EQ(library.names(player.main_record),
              (std::vector<std::string>{"far.mod", "pack.zip", "song.mod", "web.mod"}));
    // The "Mine" playlist keeps only song.mod, since notes.txt left it.
    EXPECT_EQ(library.names(player.record), std::vector<std::string>{"song.mod"});
    EXPECT_EQ(tarnolux::loadPlaylist(library.defaults, "Main Library"), player.main_record);
    // The last status text is the version text, and the removal of notes.txt was also reported
    // along the way.
    EXPECT_EQ(library.ui.statusTexts.back(), tarnolux::versionStatusText());
    EXPECT_NE(std::find(library.ui.statusTexts.begin(), library.ui.statusTexts.end(),
                        "Removing notes.txt: not a module"),
              library.ui.statusTexts.end());
}

TEST(CleanUp, NonModulesKeepEveryFileAPlayingLibraryLoads) {
    // Formats the header signatures do not name (15-sample MODs, MED songs) that play all the same.
    const struct {
        const char* file;
        bool stays;
    } cases[] = {{"med/Synth-a-sysmic.med", true},
                 {"med/stereo.med", true},
                 {"med/med2test.med", true},
                 {"mod/TDZ3.MOD", true},
                 {"mod/ponylips.mod", true},
                 {"xm/openmpt_NoteOffFade.xm", true},
                 {"mod/openmpt_tests_README.txt", false}};
    // Through the reader process, as the program asks; and in this process without one.
    for (const std::string& reader : {std::string(READER_PROGRAM), std::string()}) {
        SCOPED_TRACE(reader.empty() ? "in this process" : "through the reader");
        Library library;
        auto& player = library.player;
        // An empty program string means the modules are read in this process, and the non-empty
        // one means through the reader program.
        player.reader.program = reader;
        const std::string junk =
            library.folder.write("junk.mod", testsupport::Bytes().put(0, std::string(3000, '\7')));
        player.main_record = {makeRecord("junk.mod", library.folder.path().string())};
        for (const auto& c : cases) {
            const std::filesystem::path path = testsupport::testdata(std::string("modules/") + c.file);
            player.main_record.push_back(makeRecord(path.filename().string(), path.parent_path().string()));
        }
        // A playlist keeps its place for a module that stays.
        tarnolux::storePlaylist(library.defaults, "Mine", {player.main_record[4], player.main_record[1]});
        player.switchToPlaylistWithName("Mine");
        player.deleteNonMusicFiles();
        for (const auto& c : cases) {
            const std::string name = std::filesystem::path(c.file).filename().string();
            const auto names = library.names(player.main_record);
            EXPECT_EQ(std::find(names.begin(), names.end(), name) != names.end(), c.stays) << name;
        }
        const auto names = library.names(player.main_record);
        EXPECT_EQ(std::find(names.begin(), names.end(), "junk.mod"), names.end());
        EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"TDZ3.MOD", "Synth-a-sysmic.med"}));
    }
}
