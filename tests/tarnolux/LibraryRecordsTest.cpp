// Making records: which paths are taken, what a record holds, one record per file, where it goes
// in the shown list, archives, web addresses and the music folder; refreshing song information.

#include "PlayerSupport.h"
#include "PlaylistTableRules.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

using storesupport::Library;
using tarnolux::TrackRecord;

TEST(LibraryRecords, TakesKnownNamesAndRefusesHiddenFilesAndFolders) {
    struct Case {
        const char* name;
        bool acceptedWithCheck;
    };
    // The extension compares in lower case, the Amiga-style prefix as written.
    const Case cases[] = {{"song.mod", true},  {"mod.song", true}, {"song.txt", false},
                          {"MOD.song", false}, {"SONG.XM", true},  {"noextension", false}};
    for (bool check : {true, false}) {
        Library library;
        library.player.checkExtension = check;
        for (const Case& c : cases) {
            const int row = library.player.addeintragtotable(library.empty(c.name), -1, "");
            EXPECT_EQ(row >= 0, !check || c.acceptedWithCheck) << c.name << " check " << check;
        }
        EXPECT_EQ(library.player.addeintragtotable(library.empty(".intro.mod"), -1, ""), -1);
        std::filesystem::create_directories(library.folder.path() / "folder.mod");
        EXPECT_EQ(library.player.addeintragtotable(library.folder.file("folder.mod"), -1, ""), -1);
        EXPECT_EQ(library.player.main_record.size(), library.player.record.size());
    }
}

TEST(LibraryRecords, ANewRecordHoldsTheModulesNameTypeSizeAndLength) {
    Library library;
    const std::string path = library.module("mod/fairli.mod", "music/fairli.mod");
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
    ASSERT_EQ(library.player.addeintragtotable(path, -1, ""), 0);
    const TrackRecord& made = library.player.record[0];
    EXPECT_EQ(made.tbcol1, "fairli.mod");
    EXPECT_EQ(made.tbcol2, "fairlight");
    EXPECT_EQ(made.tbcol3, library.folder.file("music"));
    EXPECT_EQ(made.tbcol4, "0");
    ASSERT_TRUE(made.tbcol5);
    EXPECT_GE(*made.tbcol5, before);
    EXPECT_FALSE(made.tbcol6);
    EXPECT_EQ(made.tbcol_size, 28979);
    EXPECT_EQ(made.tbcol_tracker, "Protracker");
    // Whole seconds from the framework: 45 s, as libopenmpt measures it too.
    EXPECT_EQ(made.tbcol_length, 45 * 176400);
    EXPECT_NEAR(*made.tbcol_length / 176400.0, playersupport::openmptSeconds(path), 1.0);
    EXPECT_EQ(library.player.main_record, library.player.record);

    // A comment is the track name.
    library.player.addeintragtotable(library.module("mod/ponylips.mod", "ponylips.mod"), -1, "my title");
    EXPECT_EQ(library.player.record[1].tbcol2, "my title");
    EXPECT_EQ(library.player.record[1].tbcol_length, 125 * 176400);
}

TEST(LibraryRecords, LengthFallsBackToTheReadersBytesWhenTheFrameworkHasNone) {
    Library library;
    // The framework takes no song from this one; the reader measures 7.68 s of output bytes.
    library.player.addeintragtotable(library.module("mod/TDZ3.MOD", "TDZ3.MOD"), -1, "");
    EXPECT_EQ(library.player.record[0].tbcol_length, 1354752);
    // An unreadable file still gets a record, with nothing measured.
    library.player.addeintragtotable(library.folder.file("missing.mod"), -1, "");
    EXPECT_EQ(library.player.record[1].tbcol_size, 0);
    EXPECT_EQ(library.player.record[1].tbcol_length, 0);
}

TEST(LibraryRecords, ARecordIsOneFileFolderAndName) {
    Library library;
    auto& player = library.player;
    const std::string first = library.module("mod/fairli.mod", "one/a.mod");
    const std::string second = library.module("mod/ponylips.mod", "two/a.mod");
    EXPECT_EQ(player.addeintragtotable(first, -1, ""), 0);
    // The same name from another folder is another file, with its own record.
    EXPECT_EQ(player.addeintragtotable(second, -1, ""), 1);
    ASSERT_EQ(player.main_record.size(), 2u);
    EXPECT_EQ(player.main_record[0].tbcol2, "fairlight");
    EXPECT_EQ(player.main_record[1].tbcol2, "ponylips");
    EXPECT_EQ(player.main_record[1].tbcol3, library.folder.file("two"));
    // Adding a file again finds its record, in the library and in the shown list.
    EXPECT_EQ(player.addeintragtotable(first, 0, "other comment"), 0);
    EXPECT_EQ(player.main_record.size(), 2u);
    EXPECT_EQ(player.record[0].tbcol2, "fairlight");
    // Names differing in case are different files.
    EXPECT_EQ(player.addeintragtotable(library.module("mod/fairli.mod", "one/A.mod"), -1, ""), 2);
    EXPECT_EQ(player.main_record.size(), 3u);
}

TEST(LibraryRecords, IndexAppendsOrInserts) {
    Library library;
    auto& player = library.player;
    for (const char* name : {"r0.mod", "r1.mod", "r2.mod", "r3.mod", "r4.mod"})
        player.addeintragtotable(library.empty(name), -1, "");
    EXPECT_EQ(player.addeintragtotable(library.empty("appended.mod"), -1, ""), 5);
    EXPECT_EQ(player.addeintragtotable(library.empty("inserted.mod"), 2, ""), 2);
    EXPECT_EQ(library.names(player.record),
              (std::vector<std::string>{"r0.mod", "r1.mod", "inserted.mod", "r2.mod", "r3.mod", "r4.mod",
                                        "appended.mod"}));
    // The library only ever appends.
    EXPECT_EQ(player.main_record.back().tbcol1, "inserted.mod");
    // A record already shown keeps its row whatever the index; an index past the end appends.
    EXPECT_EQ(player.addeintragtotable(library.folder.file("r3.mod"), 0, ""), 4);
    EXPECT_EQ(player.addeintragtotable(library.empty("far.mod"), 99, ""), 7);
    EXPECT_EQ(player.addeintragtotable(library.empty("negative.mod"), -7, ""), 8);
}

TEST(LibraryRecords, WebAddressesGetTheAddressFolderAndNoSize) {
    Library library;
    auto& player = library.player;
    EXPECT_EQ(player.addeintragtotable("http://example.org/mods/song.mod", -1, "From the web"), 0);
    EXPECT_EQ(player.record[0].tbcol1, "song.mod");
    EXPECT_EQ(player.record[0].tbcol3, "http://example.org/mods");
    EXPECT_EQ(player.record[0].tbcol2, "From the web");
    EXPECT_EQ(player.record[0].tbcol_size, 0);
}

TEST(LibraryRecords, ArchivesAreMeasuredThroughTheirFirstModule) {
    Library library;
    auto& player = library.player;
    const std::string inside = library.module("mod/ponylips.mod", "unpacked/ponylips.mod");
    std::vector<std::string> unpacked = {library.folder.file("unpacked"), inside};
    player.unpackArchive = [&](const std::string&) { return unpacked; };
    const std::string archive = library.empty("Pony.ZIP");
    ASSERT_EQ(player.addeintragtotable(archive, -1, ""), 0);
    EXPECT_EQ(player.record[0].tbcol1, "Pony.ZIP");
    EXPECT_EQ(player.record[0].tbcol3, library.folder.path().string());
    EXPECT_EQ(player.record[0].tbcol2, "ponylips");
    EXPECT_EQ(player.record[0].tbcol_tracker, "Protracker");
    EXPECT_EQ(player.record[0].tbcol_length, 125 * 176400);

    // An archive that unpacks to no module is left out, with its reason; the decoding libraries
    // never see the archive itself.
    for (auto result :
         {std::vector<std::string>{}, std::vector<std::string>{library.folder.file("unpacked")}}) {
        unpacked = result;
        const std::string name = "empty" + std::to_string(result.size()) + ".lha";
        EXPECT_EQ(player.addeintragtotable(library.empty(name), -1, ""), -1);
        EXPECT_EQ(player.record.back().tbcol1, "Pony.ZIP");
        ASSERT_FALSE(player.leftOut.empty());
        EXPECT_EQ(player.leftOut.back().path, library.folder.file(name));
        EXPECT_EQ(player.leftOut.back().reason, "Found no module in the archive");
    }
    // A refresh re-measures through the unpacked module, and skips an archive that gives none.
    unpacked = {library.folder.file("unpacked"), library.module("mod/fairli.mod", "unpacked/fairli.mod")};
    library.ui.selection = {0};
    player.reloadSongLength();
    EXPECT_EQ(player.record[0].tbcol2, "fairlight");
    EXPECT_EQ(player.record[0].tbcol_length, 45 * 176400);
    unpacked = {library.folder.file("unpacked")};
    const TrackRecord before = player.record[0];
    player.reloadSongLength();
    EXPECT_EQ(player.record[0], before);
}

TEST(LibraryRecords, TheMusicFolderReceivesNewFiles) {
    Library library;
    auto& player = library.player;
    player.checkusemusic = true;
    player.musicFolder = library.folder.file("Music/");
    const std::string source = library.module("mod/fairli.mod", "incoming/fairli.mod");
    player.addeintragtotable(source, -1, "");
    // The folder is made, the file copied and the record points at the copy.
    EXPECT_EQ(player.record[0].tbcol3, library.folder.file("Music"));
    EXPECT_EQ(testsupport::readAll(library.folder.file("Music/fairli.mod")).size(), 28979u);
    // Adding the original again finds that record instead of a second one for the same copy.
    EXPECT_EQ(player.addeintragtotable(source, -1, ""), 0);
    EXPECT_EQ(player.main_record.size(), 1u);
    // A file of that name already there is taken as it is.
    library.module("mod/ponylips.mod", "Music/ponylips.mod");
    player.addeintragtotable(library.module("mod/Monday.mod", "incoming/ponylips.mod"), -1, "");
    EXPECT_EQ(player.record[1].tbcol3, library.folder.file("Music"));
    EXPECT_EQ(testsupport::readAll(library.folder.file("Music/ponylips.mod")).size(), 21894u);
    // A copy that fails keeps the file where it came from.
    player.addeintragtotable(library.folder.file("incoming/gone.mod"), -1, "");
    EXPECT_EQ(player.record[2].tbcol3, library.folder.file("incoming"));
}

TEST(LibraryRecords, RefreshRereadsTheSelectedRecords) {
    Library library;
    auto& player = library.player;
    const std::string path = library.module("mod/fairli.mod", "a.mod");
    player.addeintragtotable(path, -1, "typed title");
    player.addeintragtotable(library.module("mod/fairli.mod", "gone.mod"), -1, "kept");
    std::filesystem::remove(library.folder.file("gone.mod"));
    // The file changes under the record.
    library.module("mod/ponylips.mod", "a.mod");
    library.ui.selection = {0, 1};
    player.reloadSongLength();
    EXPECT_EQ(player.record[0].tbcol2, "ponylips");
    EXPECT_EQ(player.record[0].tbcol_length, 125 * 176400);
    EXPECT_EQ(player.record[0].tbcol_size, 28979); // the size stays as it was made
    EXPECT_EQ(player.record[1].tbcol2, "kept");    // a missing file is skipped
    EXPECT_EQ(player.main_record, player.record);
    EXPECT_EQ(tarnolux::loadPlaylist(library.defaults, "Main Library"), player.record);

    // Nothing selected, or a row past the end: nothing happens.
    library.ui.selection = {5};
    const int saves = library.ui.reloads;
    player.reloadSongLength();
    EXPECT_EQ(library.ui.reloads, saves);
}

TEST(LibraryRecords, DroppedFoldersListsAndArchivesAddTheirFilesInOrder) {
    Library library;
    auto& player = library.player;
    for (const char* name : {"top/b.mod", "top/a.mod", "top/sub/c.mod", "top/.hidden.mod", "x.mod", "y.mod"})
        library.empty(name);
    const std::string list = library.folder.write("List.M3U", testsupport::Bytes().put(0, "x.mod\n"));
    player.unpackArchive = [&](const std::string&) {
        return std::vector<std::string>{library.folder.file("unpacked"), library.empty("unpacked/u1.mod"),
                                        library.empty("unpacked/u2.mod")};
    };
    player.checkunzip = player.checkusemusic = true;
    player.musicFolder = library.folder.file("Music");
    player.addDragDroptorecord({library.folder.file("top"), list, library.empty("pack.zip")}, -1);
    EXPECT_EQ(library.names(player.record),
              (std::vector<std::string>{"a.mod", "b.mod", "x.mod", "u1.mod", "u2.mod"}));

    // With subfolders, dropped above row 1: in their order, a subfolder's files after it.
    player.clearlist();
    player.switchToPlaylistWithName("Other");
    player.addDragDroptorecord({library.folder.file("x.mod")}, -1);
    player.subdir = true;
    player.addDragDroptorecord({library.folder.file("top"), library.folder.file("y.mod")}, 0);
    EXPECT_EQ(library.names(player.record),
              (std::vector<std::string>{"a.mod", "b.mod", "c.mod", "y.mod", "x.mod"}));
}

TEST(LibraryRecords, AWebRowIsKnownByItsAddress) {
    TrackRecord web;
    web.tbcol1 = "song.mod";
    web.tbcol3 = "HTTPS://example.org/mods";
    EXPECT_TRUE(tarnolux::isWebRecord(web));
    TrackRecord local;
    local.tbcol1 = "http_remix.mod";
    local.tbcol3 = "/home/me/http:stuff";
    EXPECT_FALSE(tarnolux::isWebRecord(local));
}

TEST(LibraryRecords, NamesWithControlCharactersKeepTheStoredListValidXml) {
    Library library;
    // A real IT module whose title ends in control characters, and a list comment with one.
    std::vector<uint8_t> it = testsupport::readAll(testsupport::testdata("modules/it/stereo.it"));
    const std::string title = "Stereo\x04\x10\x02";
    std::fill(it.begin() + 4, it.begin() + 30, 0);
    std::copy(title.begin(), title.end(), it.begin() + 4);
    library.player.addeintragtotable(library.folder.write("stereo.it", it), -1, "");
    library.player.addeintragtotable(library.module("mod/fairli.mod", "fairli.mod"), -1, "from\x01 a list");
    library.player.savecurrentplaylist();
    EXPECT_EQ(library.player.record[0].tbcol2, "Stereo");
    EXPECT_EQ(library.player.record[1].tbcol2, "from a list");
    // XML 1.0 allows no control characters but tab, line feed and carriage return.
    const std::string stored = testsupport::readText(library.defaults.path());
    ASSERT_NE(stored.find("Stereo"), std::string::npos);
    for (const char c : stored)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            << "byte " << int(c);
}
