// M3U lists written and read, files and folders chosen in the open panels, and files opened by
// the system.

#include "StoreSupport.h"
#include "tests/support/SpecialFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using storesupport::Library;
using tarnolux::TrackRecord;

namespace {

// Builds a temporary Library and drives its player's M3U writer and reader, the file and folder
// loaders, the file panel filter and the system open path. It then checks the resulting records,
// stored playlists and UI calls. Lists are written as raw bytes through writeText, so line
// endings, encodings and unusual names reach the reader exactly as given, and written lists are
// read back whole with readText. Track lengths are kept at 176400 units per second, so an EXTINF
// second count is the length divided by 176400. Records loaded from a list are also stored as the
// Main Library playlist.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the text's bytes into the library folder and returns the file's path, which tests hand to
// loadm3u.
std::string writeText(const Library& library, const std::string& name, const std::string& text) {
    return library.folder.write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace

TEST(M3u, WritesInformationLinesOnlyForTrackNames) {
    Library library;
    auto& player = library.player;
    TrackRecord intro, plain;
    intro.tbcol1 = "intro.mod";
    intro.tbcol2 = "Intro";
    intro.tbcol3 = "/music";
    // 15876000 / 176400 = 90, the seconds written after #EXTINF.
    intro.tbcol_length = 15876000;
    plain.tbcol1 = "Zwölf Töne.mod";
    plain.tbcol3 = "/music/ä";
    plain.tbcol_length = 88200; // half a second
    player.record = {intro, plain};
    const std::string list = library.folder.file("out.m3u");
    ASSERT_TRUE(player.writeM3u(list));
    // Each path line is tbcol3 and tbcol1 joined by "/". The plain track has no tbcol2, so no
    // information line precedes it.
    EXPECT_EQ(readText(list), "#EXTM3U\n#EXTINF:90,Intro\n/music/intro.mod\n/music/ä/Zwölf Töne.mod\n");
    // The search result is what is shown, and what is written.
    player.searchrecord = {plain};
    player.search = true;
    ASSERT_TRUE(player.writeM3u(list));
    EXPECT_EQ(readText(list), "#EXTM3U\n/music/ä/Zwölf Töne.mod\n");
    // A folder that does not exist makes writeM3u return false.
    EXPECT_FALSE(player.writeM3u(library.folder.file("missing/folder/out.m3u")));
}

TEST(M3u, ReadsWholeLinesAndSkipsComments) {
    Library library;
    auto& player = library.player;
    const std::string longName = std::string(300, 'x') + ".mod";
    library.module("mod/ponylips.mod", "lists/sub/pony.mod");
    library.empty("lists/" + longName);
    library.empty("lists/Grüße.mod");
    library.empty("abs.mod");
    library.empty("last.mod");
    // Of two #EXTINF lines before one path, the later one wins, and everything after its first
    // comma, further commas included, becomes tbcol2. Lines end in either CRLF or LF, and empty
    // lines and "#" lines are skipped.
    const std::string list = writeText(library, "lists/mix.m3u",
                                       "\xEF\xBB\xBF#EXTM3U\r\n"
                                       "#EXTINF:12,First\r\n"
                                       "#EXTINF:30,Second, with comma\r\n"
                                       "sub/pony.mod\r\n"
                                       "\r\n"
                                       "# a comment line\n"
                                       "sub/pony.mod\n"
                                       "#EXTINF:5\n" +
                                           longName + "\n" + "Grüße.mod\n" + "#EXTINF:1,Latin-1 \xE9t\xE9\n" +
                                           library.folder.file("abs.mod") + "\n" + "../last.mod");
    player.loadm3u(list);
    // The second sub/pony.mod is not added again, so five names remain. Relative lines resolve
    // against the list's folder, and "../last.mod" ends in the library folder itself with no ".."
    // left in tbcol3.
    ASSERT_EQ(library.names(player.record),
              (std::vector<std::string>{"pony.mod", longName, "Grüße.mod", "abs.mod", "last.mod"}));
    EXPECT_EQ(player.record[0].tbcol2, "Second, with comma");
    EXPECT_EQ(player.record[0].tbcol3, library.folder.file("lists/sub"));
    EXPECT_EQ(player.record[1].tbcol2, ""); // "#EXTINF" without "," gives no comment
    EXPECT_EQ(player.record[1].tbcol3, library.folder.file("lists"));
    // The comment's 8-bit bytes are read as Latin-1 and stored as UTF-8.
    EXPECT_EQ(player.record[3].tbcol2, "Latin-1 été");
    EXPECT_EQ(player.record[4].tbcol3, library.folder.path().string());
    EXPECT_EQ(tarnolux::loadPlaylist(library.defaults, "Main Library"), player.record);
    EXPECT_GT(library.ui.reloads, 0);

    // A list that cannot be opened changes nothing.
    const int reloads = library.ui.reloads;
    player.loadm3u(library.folder.file("nothing.m3u"));
    // The unopenable list neither reloads the UI nor touches the five records.
    EXPECT_EQ(library.ui.reloads, reloads);
    EXPECT_EQ(player.record.size(), 5u);
}

TEST(M3u, AWrittenListReadsBackAsTheSameRecords) {
    Library first;
    first.module("mod/ponylips.mod", "lists/Ünïcode dir/pony lips.mod");
    first.empty("lists/plain.mod");
    first.empty("other/日本.mod");
    const std::string list = writeText(
        first, "lists/in.m3u", "#EXTINF:125,Pony\nÜnïcode dir/pony lips.mod\nplain.mod\n../other/日本.mod\n");
    first.player.loadm3u(list);
    ASSERT_EQ(first.player.record.size(), 3u);
    const std::string written = first.folder.file("written.m3u");
    ASSERT_TRUE(first.player.writeM3u(written));

    Library second;
    second.player.loadm3u(written);
    ASSERT_EQ(second.player.record.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const TrackRecord& a = first.player.record[i];
        const TrackRecord& b = second.player.record[i];
        EXPECT_EQ(b.tbcol1, a.tbcol1);
        // Folders with non-ASCII names and spaces, and a path above the list's folder, survive
        // being written as absolute paths and read again.
        EXPECT_EQ(b.tbcol3, a.tbcol3);
        EXPECT_EQ(b.tbcol2, a.tbcol2);
        EXPECT_EQ(b.tbcol_length, a.tbcol_length);
        EXPECT_EQ(b.tbcol_tracker, a.tbcol_tracker);
    }
    EXPECT_EQ(second.player.record[0].tbcol2, "Pony");
    // #EXTINF:125 is read back as 125 × 176400 units.
    EXPECT_EQ(second.player.record[0].tbcol_length, 125 * 176400);
}

TEST(M3u, FileNamesThatAreNoUtf8LeadToTheSameFileAgain) {
    Library first;
    const std::string badName = "zz_bad" + std::string("\xFF\xFE") + "bytes.mod";
    const std::string bad = first.module("mod/ponylips.mod", "mods/" + badName);
    // addeintragtotable returns −1 on refusal, so any other index means the raw-byte name was
    // accepted.
    ASSERT_NE(first.player.addeintragtotable(bad, -1, "Pony"), -1);
    const std::string list = first.folder.file("mods/out.m3u");
    ASSERT_TRUE(first.player.writeM3u(list));
    // The seconds are the stored length divided by 176400 with integer division, and the path line
    // carries the name's raw bytes unchanged.
    EXPECT_EQ(readText(list),
              "#EXTM3U\n#EXTINF:" + std::to_string(*first.player.record[0].tbcol_length / 176400) +
                  ",Pony\n" + bad + "\n");

    Library second;
    second.player.loadm3u(list);
    ASSERT_EQ(second.player.main_record.size(), 1u);
    EXPECT_EQ(second.player.main_record[0].fullPath(), bad);
    // Loading fills main_record, and the shown record is that same list.
    EXPECT_EQ(second.player.record, second.player.main_record);

    // A list written in an 8-bit encoding still finds the UTF-8 name its text means when no file
    // has the line's own bytes.
    first.empty("mods/café.mod");
    // The café line's bytes match no file, so the reader takes them as 8-bit text and finds
    // café.mod in UTF-8. The badName line matches its file byte for byte and is kept as written.
    writeText(first, "mods/latin1.m3u", "caf\xE9.mod\n" + badName + "\n");
    Library third;
    third.player.loadm3u(first.folder.file("mods/latin1.m3u"));
    ASSERT_EQ(third.names(third.player.main_record), (std::vector<std::string>{"café.mod", badName}));
    for (const TrackRecord& r : third.player.main_record)
        EXPECT_TRUE(std::filesystem::exists(r.fullPath())) << r.fullPath();
}

TEST(M3u, ChosenFilesAndFoldersJoinTheShownPlaylist) {
    Library library;
    auto& player = library.player;
    int unpacks = 0;
    // The unpacker counts its calls and returns the cache folder first, then the files it
    // extracted.
    player.unpackArchive = [&](const std::string& path) {
        ++unpacks;
        const std::string stem = std::filesystem::path(path).stem().string();
        return std::vector<std::string>{library.folder.file("cache/" + stem),
                                        library.empty("cache/" + stem + "/1.mod"),
                                        library.empty("cache/" + stem + "/2.mod")};
    };
    player.checkunzip = player.checkusemusic = true;
    player.musicFolder = library.folder.file("Music");
    player.loadfiles({library.empty("a.zip"), library.empty("b.lha"), library.empty("song.mod")});
    // Only the two archives reach the unpacker; song.mod is added directly.
    EXPECT_EQ(unpacks, 2);
    // Each archive gives 1.mod and 2.mod, yet three names are listed. With checkusemusic on, the
    // first entry lies in the music folder.
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"1.mod", "2.mod", "song.mod"}));
    EXPECT_EQ(player.record[0].tbcol3, library.folder.file("Music"));
    EXPECT_EQ(tarnolux::loadPlaylist(library.defaults, "Main Library").size(), 3u);

    // Without the unpacking boxes an archive is added as itself.
    player.checkunzip = false;
    player.loadfiles({library.folder.file("a.zip")});
    // With checkunzip off, the archive is not unpacked and is listed under its own name.
    EXPECT_EQ(player.record.back().tbcol1, "a.zip");

    // A folder: into its subfolders only with the box on.
    library.empty("walk/one.mod");
    library.empty("walk/deeper/two.mod");
    library.empty("walk/deeper/three.mod");
    player.checkusemusic = false;
    // After switching to "Walked", none of the earlier entries is shown, so the names below come
    // from the folder alone.
    player.switchToPlaylistWithName("Walked");
    player.loadlistFromFolder(library.folder.file("walk"));
    EXPECT_EQ(library.names(player.record), std::vector<std::string>{"one.mod"});
    player.subdir = true;
    player.loadlistFromFolder(library.folder.file("walk"));
    // one.mod is not added a second time, and the subfolder's files follow in name order, three
    // before two.
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"one.mod", "three.mod", "two.mod"}));
}

TEST(M3u, TheFilePanelOffersWhatCreationAccepts) {
    Library library;
    auto& player = library.player;
    library.folder.write("sub/x", {});
    const struct {
        std::string name;
        bool withCheck;
    } cases[] = {{"song.mod", true},  {"SONG.XM", true}, {"mod.song", true},  {"MOD.song", false},
                 {"song.txt", false}, {"sub", true},     {"absent.txt", true}};
    for (const auto& c : cases) {
        const std::string path =
            c.name == "absent.txt" || c.name == "sub" ? library.folder.file(c.name) : library.empty(c.name);
        player.checkExtension = false;
        EXPECT_TRUE(player.shouldShowFilename(path)) << c.name;
        player.checkExtension = true;
        // With the check on, extensions match in either case and a "mod." prefix counts too, but
        // "MOD." as a prefix does not. The folder and the missing path both pass.
        EXPECT_EQ(player.shouldShowFilename(path), c.withCheck) << c.name;
    }
}

TEST(M3u, FilesOpenedByTheSystemJoinTheLibraryAndPlay) {
    Library library;
    auto& player = library.player;
    // old.mod goes into main_record, which is then stored as "Mine" and shown.
    player.addeintragtotable(library.empty("old.mod"), -1, "");
    tarnolux::storePlaylist(library.defaults, "Mine", player.main_record);
    player.switchToPlaylistWithName("Mine");
    std::vector<std::string> calls;
    player.stopPlayback = [&] { calls.push_back("stop"); };
    player.startPlayback = [&] { calls.push_back("play"); };
    player.playRecord = [&](const tarnolux::TrackRecord& r) { calls.push_back("play " + r.tbcol1); };
    const std::string list = writeText(library, "list.m3u", "a.mod\n");
    library.empty("a.mod");
    // Opening a module and a list switches back to Main Library and appends new.mod and the list's
    // a.mod after old.mod. It selects row 1 (new.mod) and stops before playing that module.
    player.openFiles({library.module("mod/ponylips.mod", "new.mod"), list});
    EXPECT_EQ(player.getActivePlaylist(), "Main Library");
    EXPECT_EQ(library.names(player.record), (std::vector<std::string>{"old.mod", "new.mod", "a.mod"}));
    EXPECT_EQ(library.ui.selection, std::vector<int>{1});
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "play new.mod"}));

    // A refused file plays nothing.
    calls.clear();
    // ".hidden.mod" is only a path in the folder; opening it leads to neither stop nor play.
    player.openFiles({library.folder.file(".hidden.mod")});
    EXPECT_TRUE(calls.empty());
}

TEST(M3u, ListsThatAreNoRegularFilesAreRefusedAtOnce) {
    Library library;
    auto& player = library.player;
    {
        const SpecialFiles files(".m3u");
        // SpecialFiles gives paths ending in .m3u that are not regular files, and each load must
        // leave record empty.
        for (const SpecialFile& file : files.All) {
            SCOPED_TRACE(file.Kind);
            player.loadm3u(file.Path);
            EXPECT_TRUE(player.record.empty());
        }
    }
    // A device that never ends, behind a list's name: refused before a byte is read. A child
    // runs it, so that a reader filling memory fails here and goes no further.
    const std::string zero = library.folder.file("zero.m3u");
    std::filesystem::create_symlink("/dev/zero", zero);
    // alarm(10) ends a hanging child by signal, which fails the exit-code check. Exit code 0 means
    // the list was refused with no records.
    EXPECT_EXIT(
        {
            ::alarm(10);
            player.loadm3u(zero);
            std::_Exit(player.record.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(M3u, ListsAndLinesBeyondAnyRealOneAreNotRead) {
    Library library;
    auto& player = library.player;
    library.empty("lists/abs.mod");
    // A line longer than any path, even one that leads to a file, is skipped; the next is read.
    std::string longLine;
    while (longLine.size() <= 4096) longLine += "./";
    writeText(library, "lists/long.m3u", longLine + "abs.mod\nabs.mod\n");
    player.loadm3u(library.folder.file("lists/long.m3u"));
    EXPECT_EQ(library.names(player.record), std::vector<std::string>{"abs.mod"});

    // A list larger than 64 MB (a sparse file) is not read at all.
    const std::string huge = writeText(library, "lists/huge.m3u", "abs.mod\n");
    // 64 << 20 is 67108864 bytes, and one byte more is over the limit; resize_file adds the space
    // without writing data.
    std::filesystem::resize_file(huge, (uint64_t(64) << 20) + 1);
    player.loadm3u(huge);
    // The refused list leaves the single record from the previous load.
    EXPECT_EQ(player.record.size(), 1u);
}

TEST(M3u, FileAddressesArePathsOtherAddressesStay) {
    Library library;
    auto& player = library.player;
    library.empty("with space/Grüße.mod");
    library.empty("b.mod");
    const std::string folder = library.folder.path().string();
    writeText(library, "list.m3u",
              "file://" + folder + "/with%20space/Gr%C3%BC%C3%9Fe.mod\n" + "FILE://localhost" + folder +
                  "/b.mod\n" + "http://example.com/x.mod\n" + "file://server/share/c.mod\n");
    player.loadm3u(library.folder.file("list.m3u"));
    ASSERT_EQ(library.names(player.record),
              (std::vector<std::string>{"Grüße.mod", "b.mod", "x.mod", "c.mod"}));
    EXPECT_EQ(player.record[0].tbcol3, folder + "/with space");
    EXPECT_EQ(player.record[1].tbcol3, folder);
    // Another machine's file is no path here: like any other address it stays as written.
    EXPECT_EQ(player.record[2].tbcol3, "http://example.com");
    EXPECT_EQ(player.record[3].tbcol3, "file://server/share");
}
