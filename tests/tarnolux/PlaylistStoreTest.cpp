// Storing and showing playlists: the stored form of records, the per-playlist keys, switching,
// ordinary playlists following the library, and finding records again.

#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

using storesupport::Library;
using tarnolux::TrackRecord;

namespace {

// Library "a.mod", "b.mod", "c.mod" with "b.mod" and "c.mod" also in playlist "Mine".
void makeLibraryWithPlaylist(Library& library) {
    auto& player = library.player;
    for (const char* name : {"a.mod", "b.mod", "c.mod"})
        player.addeintragtotable(library.empty(name), -1, "");
    std::vector<TrackRecord> mine = {player.main_record[2], player.main_record[1]};
    tarnolux::storePlaylist(library.defaults, "Mine", mine);
}

// A strict XML parse of the file (encoding and characters included): its first error, empty when
// it is well-formed, and the texts of its <string> elements as an XML reader sees them.
struct XmlRead {
    std::string error;
    std::vector<std::string> strings;
};
XmlRead readXml(const std::string& path) {
    const std::vector<uint8_t> bytes = testsupport::readAll(path);
    QXmlStreamReader reader(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    XmlRead read;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("string"))
            read.strings.push_back(reader.readElementText().toStdString());
    if (reader.hasError()) read.error = reader.errorString().toStdString();
    return read;
}

} // namespace

TEST(PlaylistStore, RecordsKeepTheirStoredForm) {
    TrackRecord record;
    record.tbcol1 = "a.mod";
    record.tbcol2 = "Title";
    record.tbcol3 = "/music";
    record.tbcol4 = "3";
    record.tbcol5 = TrackRecord::Date(std::chrono::seconds(1700000000));
    record.tbcol_size = 1234;
    record.tbcol_length = 15876000;
    record.tbcol_tracker = "Protracker";
    const mac::PropertyList stored = tarnolux::dictionaryFromRecord(record);
    EXPECT_EQ(stored.keys(),
              (std::vector<std::string>{"tbcol1", "tbcol2", "tbcol3", "tbcol4", "tbcol5", "tbcol6",
                                        "tbcol_size", "tbcol_length", "tbcol_tracker"}));
    EXPECT_EQ(stored.stringForKey("tbcol6"), ""); // never played
    EXPECT_EQ(stored.stringForKey("tbcol4"), "3");
    EXPECT_EQ(stored.integerForKey("tbcol_length"), 15876000);
    EXPECT_EQ(tarnolux::recordFromDictionary(stored), record);
    record.tbcol6 = TrackRecord::Date(std::chrono::seconds(1700000100));
    EXPECT_EQ(tarnolux::recordFromDictionary(tarnolux::dictionaryFromRecord(record)), record);
}

TEST(PlaylistStore, StrangeStoredRecordsReadSafely) {
    Library library;
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Playlist_Main Library</key><array>
  <dict><key>tbcol1</key><integer>5</integer><key>tbcol_size</key><real>1e300</real>
        <key>tbcol_length</key><real>-1e300</real><key>tbcol5</key><string>yesterday</string></dict>
  <string>not a record</string>
  <dict><key>tbcol1</key><string>b.mod</string><key>tbcol_length</key><real>176400.5</real>
        <key>tbcol_size</key><string>12</string></dict>
</array>
<key>Playlist_Other</key><string>not a list</string>
</dict></plist>)";
    auto stored = mac::PropertyList::dictionaryFromData(xml);
    ASSERT_TRUE(stored);
    const auto records = tarnolux::loadPlaylist(*stored, "Main Library");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].tbcol1, "");
    EXPECT_EQ(records[0].tbcol_size, 0);
    EXPECT_EQ(records[0].tbcol_length, std::nullopt);
    EXPECT_EQ(records[0].tbcol4, "0");
    EXPECT_FALSE(records[0].tbcol5);
    EXPECT_EQ(records[1].tbcol_length, 176400);
    EXPECT_EQ(records[1].tbcol_size, 0);
    EXPECT_TRUE(tarnolux::loadPlaylist(*stored, "Other").empty());
}

TEST(PlaylistStore, FileNamesOfAnyBytesKeepTheFileXmlAndComeBackAsTheSameFiles) {
    Library library;
    // File names are bytes: not UTF-8, or holding a character XML cannot hold (or that XML
    // readers change), in a folder that is not UTF-8 either; beside them the UTF-8 name an older
    // program made of the first one, which must stay a file of its own.
    const std::string notUtf8 = "\xFF\xFE";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"mod/ponylips.mod", "zz_bad" + notUtf8 + "bytes.mod"},
        {"mod/TDZ3.MOD", "zz_badÿþbytes.mod"},
        {"mod/fairli.mod", "caf\xE9/ctl\x01.mod"},
        {"mod/openmpt_ptoffset.mod", "line\rend.mod"},
        {"mod/Monday.mod", "Grüße.mod"}};
    std::vector<std::string> paths;
    for (const auto& [shared, name] : files) {
        paths.push_back(library.module(shared, name));
        ASSERT_NE(library.player.addeintragtotable(paths.back(), -1, ""), -1) << name;
    }
    library.player.savecurrentplaylist();
    ASSERT_TRUE(library.defaults.synchronize());
    const XmlRead xml = readXml(library.defaults.path());
    EXPECT_EQ(xml.error, "");

    // UTF-8 names and folders are stored as the texts they always were; any name stored as text
    // reads the same to an XML reader.
    const auto stored = library.defaults.dictionaryArrayForKey(tarnolux::playlistKey("Main Library"));
    ASSERT_TRUE(stored && stored->size() == files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if ((*stored)[i].stringForKey("tbcol1")) {
            EXPECT_TRUE(std::find(xml.strings.begin(), xml.strings.end(), files[i].second) !=
                        xml.strings.end())
                << testing::PrintToString(files[i].second);
        }
    }
    EXPECT_EQ((*stored)[1].stringForKey("tbcol1"), files[1].second);
    EXPECT_EQ((*stored)[4].stringForKey("tbcol1"), files[4].second);
    EXPECT_EQ((*stored)[4].stringForKey("tbcol3"), library.folder.path().string());

    mac::UserDefaults reread(library.defaults.path());
    ASSERT_FALSE(reread.wasDamaged());
    const auto records = tarnolux::loadPlaylist(reread, "Main Library");
    ASSERT_EQ(records.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(records[i].fullPath(), paths[i]) << files[i].second;
        EXPECT_EQ(testsupport::readAll(records[i].fullPath()),
                  testsupport::readAll(testsupport::testdata("modules/" + files[i].first)));
    }
    // Stored again unchanged, the records change nothing: there is nothing to write.
    const uint64_t revision = reread.revision();
    tarnolux::storePlaylist(reread, "Main Library", records);
    EXPECT_EQ(reread.revision(), revision);

    // An older file holds such a name as raw text: it reads as before, and the next save of the
    // playlist mends the file.
    const std::string oldText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>Playlist_Main Library</key><array><dict><key>tbcol1</key><string>" +
                                files[0].second + "</string><key>tbcol3</key><string>" +
                                library.folder.path().string() + "</string></dict></array></dict></plist>\n";
    const std::string old =
        library.folder.write("old/tarnolux.plist", std::vector<uint8_t>(oldText.begin(), oldText.end()));
    mac::UserDefaults older(old);
    const auto oldRecords = tarnolux::loadPlaylist(older, "Main Library");
    ASSERT_EQ(oldRecords.size(), 1u);
    EXPECT_EQ(oldRecords[0].fullPath(), paths[0]);
    tarnolux::storePlaylist(older, "Main Library", oldRecords);
    ASSERT_TRUE(older.synchronize());
    EXPECT_EQ(readXml(old).error, "");
    EXPECT_EQ(tarnolux::loadPlaylist(mac::UserDefaults(old), "Main Library"), oldRecords);
}

TEST(PlaylistStore, EveryPlaylistHasKeysOfItsOwn) {
    using tarnolux::playlistHighlightKey;
    using tarnolux::playlistIndexKey;
    using tarnolux::playlistKey;
    // Ordinary names keep the plain keys.
    EXPECT_EQ(playlistKey("Main Library"), "Playlist_Main Library");
    EXPECT_EQ(playlistIndexKey("Main Library"), "Playlist_Main Library_index");
    EXPECT_EQ(playlistHighlightKey("Mine"), "Playlist_Mine_highlight");
    EXPECT_EQ(tarnolux::playlistSearchKey("Mine"), "Search_Mine");
    // No key of one playlist is a key of another.
    const std::vector<std::string> names = {
        "X",  "X_index", "X_highlight", "X%5Findex", "X_index_index", "X%5Findex_index", "X_highlight_index",
        "X%", "X%25"};
    std::set<std::string> keys;
    for (const std::string& name : names)
        for (const std::string& key : {playlistKey(name), playlistIndexKey(name), playlistHighlightKey(name)})
            EXPECT_TRUE(keys.insert(key).second) << key << " of " << name;

    Library library;
    auto& player = library.player;
    player.addeintragtotable(library.empty("a.mod"), -1, "");
    player.addeintragtotable(library.empty("b.mod"), -1, "");
    tarnolux::storePlaylist(library.defaults, "X", {player.main_record[0]});
    tarnolux::storePlaylist(library.defaults, "X_index", {player.main_record[1]});
    player.switchToPlaylistWithName("X");
    library.ui.selectRow(0);
    player.switchToPlaylistWithName("X_index");
    EXPECT_EQ(library.names(player.record), std::vector<std::string>{"b.mod"});
    player.switchToPlaylistWithName("X");
    EXPECT_EQ(library.names(player.record), std::vector<std::string>{"a.mod"});
}

TEST(PlaylistStore, SavingStoresTheShownListItsRowColumnAndSearchAndTheLibrary) {
    Library library;
    auto& player = library.player;
    makeLibraryWithPlaylist(library);
    player.switchToPlaylistWithName("Mine");
    player.addeintragtotable(library.empty("d.mod"), -1, ""); // joins the library and "Mine"
    library.ui.selection = {1};
    library.ui.highlight = "tbcol2";
    library.ui.searchField = "b";
    player.savecurrentplaylist();

    mac::UserDefaults stored(library.defaults.path()); // what a new start reads
    EXPECT_EQ(library.names(tarnolux::loadPlaylist(stored, "Mine")),
              (std::vector<std::string>{"c.mod", "b.mod", "d.mod"}));
    EXPECT_EQ(library.names(tarnolux::loadPlaylist(stored, "Main Library")),
              (std::vector<std::string>{"a.mod", "b.mod", "c.mod", "d.mod"}));
    EXPECT_EQ(stored.integerForKey("Playlist_Mine_index"), 1);
    EXPECT_EQ(stored.stringForKey("Playlist_Mine_highlight"), "tbcol2");
    EXPECT_EQ(stored.stringForKey("Search_Mine"), "b");

    library.ui.selection.clear();
    player.savecurrentplaylist();
    EXPECT_EQ(library.defaults.integerForKey("Playlist_Mine_index"), -1);
}

// Saving a library that did not change since the last save writes nothing: the end of a
// session that was asked for during a save waits for that save alone.
TEST(PlaylistStore, ASaveWithoutChangesWritesNothing) {
    Library library;
    auto& player = library.player;
    for (const char* name : {"a.mod", "b.mod", "c.mod"})
        player.addeintragtotable(library.empty(name), -1, "");
    player.savecurrentplaylist();
    int writes = 0;
    library.defaults.beforeReplace = [&] { ++writes; };
    player.savecurrentplaylist();
    EXPECT_EQ(writes, 0);

    player.main_record[1].tbcol4 = "5";
    player.record = player.main_record;
    player.savecurrentplaylist();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(tarnolux::loadPlaylist(mac::UserDefaults(library.defaults.path()), tarnolux::MainLibraryName),
              player.main_record);
}

// A stored playlist is patched where few records changed and built anew where many did; either
// way it reads back as stored.
TEST(PlaylistStore, ChangedPlaylistsReadBackAsStored) {
    mac::PropertyList defaults;
    std::vector<TrackRecord> records(100);
    for (size_t i = 0; i < records.size(); ++i) records[i].tbcol1 = std::to_string(i) + ".mod";
    const std::vector<std::pair<const char*, std::function<void(std::vector<TrackRecord>&)>>> edits = {
        {"first store", [](auto&) {}},
        {"one record changed", [](auto& r) { r[40].tbcol4 = "3"; }},
        {"the last ones removed", [](auto& r) { r.resize(97); }},
        {"records appended", [](auto& r) { r.push_back(r[0]), r.push_back(r[1]); }},
        {"one removed in the middle", [](auto& r) { r.erase(r.begin() + 10); }},
        {"every record moved", [](auto& r) { std::reverse(r.begin(), r.end()); }},
        {"all removed", [](auto& r) { r.clear(); }},
    };
    for (const auto& [what, edit] : edits) {
        edit(records);
        tarnolux::storePlaylist(defaults, "Mine", records);
        EXPECT_EQ(tarnolux::loadPlaylist(defaults, "Mine"), records) << what;
    }
}

TEST(PlaylistStore, SwitchingSavesTheOldListAndRestoresTheNewOnesState) {
    Library library;
    auto& player = library.player;
    makeLibraryWithPlaylist(library);
    library.defaults.setInteger("Playlist_Mine_index", 1);
    library.defaults.setString("Playlist_Mine_highlight", "tbcol4");
    library.ui.selection = {2};
    library.ui.highlight = "tbcol1";
    player.switchToPlaylistWithName("Mine");
    EXPECT_EQ(player.getActivePlaylist(), "Mine");
    EXPECT_EQ(library.defaults.integerForKey("Playlist_Main Library_index"), 2);
    EXPECT_EQ(library.defaults.stringForKey("Playlist_Main Library_highlight"), "tbcol1");
    EXPECT_EQ(library.ui.selection, std::vector<int>{1});
    EXPECT_EQ(library.ui.highlight, "tbcol4");
    EXPECT_EQ(library.ui.drawer, "Mine");
    EXPECT_EQ(library.ui.summary.substr(0, 9), "2 tracks,");

    // Showing the playlist already shown neither saves nor reloads.
    const int reloads = library.ui.reloads;
    library.ui.selection = {0};
    player.switchToPlaylistWithName("Mine");
    EXPECT_EQ(library.ui.reloads, reloads);
    EXPECT_EQ(library.defaults.integerForKey("Playlist_Mine_index"), 1);

    // A playlist without stored state shows its first row and no highlighted column.
    player.switchToPlaylistWithName("Fresh");
    EXPECT_TRUE(player.record.empty());
    EXPECT_EQ(library.ui.selection, std::vector<int>{0});
    EXPECT_EQ(library.ui.highlight, "");
}

TEST(PlaylistStore, OrdinaryPlaylistsFollowTheLibrary) {
    Library library;
    auto& player = library.player;
    makeLibraryWithPlaylist(library);
    // A record of "Mine" whose file left the library, and one of the same name in another folder.
    TrackRecord gone = player.main_record[0];
    gone.tbcol1 = "gone.mod";
    TrackRecord elsewhere = player.main_record[1];
    elsewhere.tbcol3 = "/elsewhere";
    auto mine = tarnolux::loadPlaylist(library.defaults, "Mine");
    mine.insert(mine.begin(), gone);
    mine.push_back(elsewhere);
    tarnolux::storePlaylist(library.defaults, "Mine", mine);
    // The library's record changed since "Mine" was stored.
    player.main_record[1].tbcol4 = "7";

    player.switchToPlaylistWithName("Mine");
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"c.mod", "b.mod"}));
    EXPECT_EQ(player.record[1].tbcol4, "7");
    player.savecurrentplaylist();
    EXPECT_EQ(tarnolux::loadPlaylist(library.defaults, "Mine"), player.record);
}

TEST(PlaylistStore, ARefreshInAPlaylistLastsUntilItIsShownAgain) {
    Library library;
    auto& player = library.player;
    makeLibraryWithPlaylist(library);
    player.switchToPlaylistWithName("Mine");
    library.module("mod/fairli.mod", "c.mod");
    library.ui.selection = {0};
    player.reloadSongLength();
    EXPECT_EQ(player.record[0].tbcol2, "fairlight");
    EXPECT_EQ(player.main_record[2].tbcol2, "");
    player.switchToPlaylistWithName("Main Library");
    player.switchToPlaylistWithName("Mine");
    EXPECT_EQ(player.record[0].tbcol2, "");
}

TEST(PlaylistStore, SmartListsAreComputedOnEverySwitch) {
    Library library;
    auto& player = library.player;
    makeLibraryWithPlaylist(library);
    // What the store holds under a smart list's key is not its content.
    tarnolux::storePlaylist(library.defaults, "Last Added", {player.main_record[0]});
    player.main_record[1].tbcol4 = "2";
    std::vector<size_t> sizes;
    for (const char* name : {"Most Played", "Last Added", "Last Played", "Downloads"}) {
        player.switchToPlaylistWithName(name);
        sizes.push_back(player.record.size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 3, 0, 0}));
}

TEST(PlaylistStore, ClearingTheShownLibraryEmptiesTheLibrary) {
    Library library;
    auto& player = library.player;
    makeLibraryWithPlaylist(library);
    player.switchToPlaylistWithName("Mine");
    player.clearlist();
    EXPECT_TRUE(player.record.empty());
    EXPECT_EQ(player.main_record.size(), 3u);
    player.switchToPlaylistWithName("Main Library");
    player.clearlist();
    player.savecurrentplaylist();
    EXPECT_TRUE(tarnolux::loadPlaylist(library.defaults, "Main Library").empty());
    // A file added again gets a new record.
    EXPECT_EQ(player.addeintragtotable(library.folder.file("a.mod"), -1, ""), 0);
    EXPECT_EQ(player.main_record.size(), 1u);
}

TEST(PlaylistStore, NavigationFindsTheSelectedAndThePlayingRecord) {
    Library library;
    auto& player = library.player;
    makeLibraryWithPlaylist(library);
    library.ui.selection = {1};
    EXPECT_EQ(player.getPathOfCurrentSelectedTrack(), library.folder.file("b.mod"));
    player.showinfinder();
    EXPECT_EQ(library.ui.revealed, library.folder.file("b.mod"));
    player.showinfinder(std::string("/info/panel.mod"));
    EXPECT_EQ(library.ui.revealed, "/info/panel.mod");

    // The original of "c.mod" (row 0 of "Mine") is row 2 of the library.
    player.switchToPlaylistWithName("Mine");
    library.ui.selection = {0};
    player.showOriginal();
    EXPECT_EQ(player.getActivePlaylist(), "Main Library");
    EXPECT_EQ(library.ui.selection, std::vector<int>{2});
    // Only from another playlist; a record not in the library beeps.
    player.showOriginal();
    EXPECT_EQ(library.ui.beeps, 0);

    // The playing record is shown in its playlist.
    player.showCurrentSong(library.folder.file("b.mod"), "Mine");
    EXPECT_EQ(player.getActivePlaylist(), "Mine");
    EXPECT_EQ(library.ui.selection, std::vector<int>{1});
    player.showCurrentSong("/nowhere/b.mod", "Mine");
    EXPECT_EQ(library.ui.beeps, 1);
}

TEST(PlaylistStore, AStartRestoresTheLibraryAndTheShownPlaylist) {
    Library first;
    first.player.loadLibraryAtStart();
    EXPECT_TRUE(first.defaults.contains("Playlist_Main Library")); // an empty library is stored
    makeLibraryWithPlaylist(first);
    first.player.switchToPlaylistWithName("Mine");
    first.ui.selection = {1};
    first.ui.highlight = "tbcol_length";
    first.ui.searchField = "c";
    first.player.savecurrentplaylist();

    storesupport::RecordingUi ui;
    tarnolux::modplayer player;
    mac::UserDefaults defaults(first.defaults.path());
    player.defaults = &defaults;
    player.playlistUi = &ui;
    player.loadLibraryAtStart();
    player.active_playlist = "Mine";
    player.restoreShownPlaylist();
    EXPECT_EQ(first.names(player.main_record), (std::vector<std::string>{"a.mod", "b.mod", "c.mod"}));
    EXPECT_EQ(player.record, first.player.record);
    EXPECT_EQ(ui.selection, std::vector<int>{1});
    EXPECT_EQ(ui.highlight, "tbcol_length");
    EXPECT_EQ(ui.searchField, "c");
    EXPECT_TRUE(player.search);
    EXPECT_EQ(first.names(player.searchrecord), std::vector<std::string>{"c.mod"});
}
