// Choosing the music folder and moving the library's files into it; pointing the records at a
// folder that moved.

#include "PlaylistStore.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using storesupport::Library;
using tarnolux::TrackRecord;

namespace {

namespace fs = std::filesystem;

TrackRecord recordOf(const std::string& folder, const std::string& name) {
    TrackRecord r;
    r.tbcol1 = name;
    r.tbcol2 = "title of " + name;
    r.tbcol3 = folder;
    r.tbcol4 = "3";
    r.tbcol_size = 100;
    return r;
}

// A library spread over two folders, a web record, and the playlist "Party" sharing a file with
// it; stored, with the library shown.
struct SpreadLibrary : Library {
    std::string a = folder.file("a"), b = folder.file("b"), music = folder.file("Music");
    std::string web = "http://example.org/mods";
    SpreadLibrary() {
        module("mod/fairli.mod", "a/fairli.mod");
        module("mod/ponylips.mod", "b/ponylips.mod");
        module("mod/Monday.mod", "b/Monday.mod");
        fs::create_directories(music);
        player.main_record = {recordOf(a, "fairli.mod"), recordOf(b, "ponylips.mod"),
                              recordOf(b, "Monday.mod"), recordOf(web, "remote.mod"),
                              recordOf(a, "gone.mod")};
        player.record = player.main_record;
        tarnolux::storePlaylist(defaults, "Party",
                                {recordOf(b, "ponylips.mod"), recordOf(web, "remote.mod")});
        mac::PropertyList main, party;
        main.setString("tb2col1", "Main Library");
        party.setString("tb2col1", "Party");
        std::vector<mac::PropertyList> rows;
        rows.push_back(std::move(main));
        rows.push_back(std::move(party));
        defaults.setDictionaryArray("ModPlayerPlaylist", rows);
        player.savecurrentplaylist();
        player.chooseFolder = [this](const std::string& title) {
            titles.push_back(title);
            return chosen;
        };
    }
    std::vector<std::string> folders(const std::vector<TrackRecord>& records) const {
        std::vector<std::string> result;
        for (const auto& r : records) result.push_back(r.tbcol3);
        return result;
    }
    std::optional<std::string> chosen;
    std::vector<std::string> titles;
};

} // namespace

TEST(MusicFolder, ConfirmedMoveTakesEveryFileThatCanGo) {
    SpreadLibrary library;
    auto& player = library.player;
    // A different module of one of the names is in the new folder already.
    library.module("mod/ode2ptk.mod", "Music/Monday.mod");
    const auto mondayBefore = testsupport::readAll(library.folder.file("b/Monday.mod"));
    library.chosen = library.music + "/";
    std::vector<std::vector<tarnolux::modplayer::LeftOutFile>> reports;
    player.reportNotMoved = [&](const auto& files) { reports.push_back(files); };
    player.selectmusicplace();

    // The files that stayed are told once, at the end, with their reasons.
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size(), 2u);
    EXPECT_EQ(reports[0][0].path, library.b + "/Monday.mod");
    EXPECT_EQ(reports[0][0].reason, "another file of that name is there");
    EXPECT_EQ(reports[0][1].path, library.a + "/gone.mod");
    EXPECT_EQ(reports[0][1].reason, "No such file or directory");
    EXPECT_EQ(library.titles, std::vector<std::string>{"Select the Music Folder"});
    ASSERT_EQ(library.ui.questions.size(), 1u);
    EXPECT_TRUE(player.checkusemusic);
    EXPECT_EQ(player.musicFolder, library.music);
    EXPECT_EQ(mac::UserDefaults(library.defaults.path()).stringForKey("TextMusicPlace"), library.music)
        << "written at once";

    // Moved files, and only they, point into the music folder; the web record keeps its address;
    // the file whose name was taken stays where it was, as does the other one.
    const std::vector<std::string> expected = {library.music, library.music, library.b, library.web,
                                               library.a};
    EXPECT_EQ(library.folders(tarnolux::loadPlaylist(library.defaults, "Main Library")), expected);
    EXPECT_EQ(library.folders(player.main_record), expected) << "the lists are read back";
    EXPECT_EQ(library.folders(player.record), expected);
    EXPECT_EQ(library.folders(tarnolux::loadPlaylist(library.defaults, "Party")),
              (std::vector<std::string>{library.music, library.web}))
        << "a file of two playlists moves once and both records follow it";
    EXPECT_EQ(player.record[0].tbcol2, "title of fairli.mod") << "the rest of a record stays";
    EXPECT_EQ(player.record[0].tbcol4, "3");

    EXPECT_EQ(testsupport::readAll(library.music + "/fairli.mod").size(), 28979u);
    EXPECT_EQ(testsupport::readAll(library.music + "/ponylips.mod").size(), 21894u);
    EXPECT_FALSE(fs::exists(library.a + "/fairli.mod"));
    EXPECT_EQ(testsupport::readAll(library.folder.file("b/Monday.mod")), mondayBefore);
    EXPECT_EQ(testsupport::readAll(library.music + "/Monday.mod"),
              testsupport::readAll(testsupport::testdata("modules/mod/ode2ptk.mod")));

    // Each file's name showed while it moved, then the end.
    const auto& texts = library.ui.statusTexts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Moving into the music folder: fairli.mod"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Moving into the music folder: ponylips.mod"),
              texts.end());
    EXPECT_EQ(texts.back(), "All files are in the music folder.");

    // The same folder again: nothing is asked.
    player.selectmusicplace();
    EXPECT_EQ(library.ui.questions.size(), 1u);
}

TEST(MusicFolder, DeclinedOrCancelledChoicesMoveNothing) {
    SpreadLibrary library;
    auto& player = library.player;
    const auto stored = tarnolux::loadPlaylist(library.defaults, "Main Library");

    // Turning the box on without a folder asks for one; a cancelled panel turns it off again.
    player.setCheckUseMusic(true);
    EXPECT_EQ(library.titles.size(), 1u);
    EXPECT_FALSE(player.checkusemusic);
    EXPECT_TRUE(library.ui.questions.empty());

    // Declining the move turns the music folder off and empties it.
    player.musicFolder = library.folder.file("Old");
    player.checkusemusic = true;
    library.chosen = library.music;
    library.ui.confirmAnswer = false;
    player.selectmusicplace();
    EXPECT_EQ(library.ui.questions.size(), 1u);
    EXPECT_FALSE(player.checkusemusic);
    EXPECT_EQ(player.musicFolder, "");
    EXPECT_EQ(tarnolux::loadPlaylist(library.defaults, "Main Library"), stored);
    EXPECT_TRUE(fs::exists(library.a + "/fairli.mod"));

    // With a folder set, turning the box on asks nothing.
    player.musicFolder = library.music;
    player.setCheckUseMusic(true);
    EXPECT_TRUE(player.checkusemusic);
    EXPECT_EQ(library.titles.size(), 2u);
}

TEST(MusicFolder, AMovedFolderOnlyRepointsItsRecords) {
    SpreadLibrary library;
    auto& player = library.player;
    const std::string moved = library.folder.file("moved");
    const auto shown = player.record;
    player.moveFilesToNewPlace(moved, library.b, false);
    EXPECT_EQ(library.folders(tarnolux::loadPlaylist(library.defaults, "Main Library")),
              (std::vector<std::string>{library.a, moved, moved, library.web, library.a}));
    EXPECT_EQ(library.folders(tarnolux::loadPlaylist(library.defaults, "Party")),
              (std::vector<std::string>{moved, library.web}));
    EXPECT_TRUE(fs::exists(library.b + "/ponylips.mod")) << "no file is touched";
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_EQ(player.record, shown) << "the lists in memory are left to the start-up";

    // Without a list of playlists the library alone is visited.
    library.defaults.removeObjectForKey("ModPlayerPlaylist");
    player.moveFilesToNewPlace(library.b, moved, false);
    EXPECT_EQ(library.folders(tarnolux::loadPlaylist(library.defaults, "Main Library"))[1], library.b);
    EXPECT_EQ(library.folders(tarnolux::loadPlaylist(library.defaults, "Party"))[0], moved);
}

TEST(MusicFolder, ARecordWithoutAFolderMovesNothing) {
    SpreadLibrary library;
    auto& player = library.player;
    // Its path would be taken from wherever the program runs.
    const std::string loose =
        library.folder.write("loose.mod", testsupport::readAll(library.a + "/fairli.mod"));
    player.main_record = player.record = {recordOf("", "loose.mod")};
    player.savecurrentplaylist();
    const fs::path before = fs::current_path();
    fs::current_path(library.folder.path());
    player.moveFilesToNewPlace(library.music, "", true);
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(loose));
    EXPECT_FALSE(fs::exists(library.music + "/loose.mod"));
    EXPECT_EQ(player.main_record.at(0).tbcol3, "");
}
