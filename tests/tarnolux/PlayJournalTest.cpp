// The journal of counted plays beside the settings: records a kill tears are passed over, a start
// folds the plays into every stored playlist that holds the track (and drops those of tracks
// that left the library), and the journal goes only once a save that holds its plays replaced
// the settings file.

#include "PlayJournal.h"
#include "PlaylistStore.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using storesupport::Library;
using tarnolux::CountedPlay;
using tarnolux::PlayJournal;
using tarnolux::TrackRecord;

namespace {

TrackRecord::Date at(int64_t seconds) {
    return TrackRecord::Date(std::chrono::seconds(seconds));
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TrackRecord played(const std::string& name, const std::string& folder, const std::string& count,
                   int64_t when) {
    TrackRecord r;
    r.tbcol1 = name;
    r.tbcol3 = folder;
    r.tbcol4 = count;
    r.tbcol6 = at(when);
    return r;
}

std::vector<std::string> counts(const std::vector<TrackRecord>& records) {
    std::vector<std::string> result;
    for (const TrackRecord& r : records) result.push_back(r.tbcol1 + "=" + r.tbcol4);
    return result;
}

} // namespace

TEST(PlayJournal, TornAndDamagedRecordsArePassedOverAndTheWholeOnesRead) {
    const std::vector<CountedPlay> plays = {
        {"ponylips.mod", "/home/user/Music", "1", at(1700000000)},
        {"Grüße \xFF\n.xm", "/home/user/Music/caf\xE9", "12", at(1700000100)},
        {"TDZ3.MOD", "/media/disk/mods", "7", at(1700000200)}};
    std::vector<std::string> records;
    for (const CountedPlay& play : plays) records.push_back(PlayJournal::encode(play));
    const std::string whole = records[0] + records[1] + records[2];
    testsupport::TempFolder folder;
    const std::string path = folder.file("tarnolux.plist.plays");
    writeBytes(path, whole);
    EXPECT_EQ(PlayJournal::read(path), plays);

    // A kill tears the last record anywhere: the ones before it stay, nothing is misread.
    const size_t lastStart = records[0].size() + records[1].size();
    for (size_t cut = lastStart; cut < whole.size(); ++cut) {
        writeBytes(path, whole.substr(0, cut));
        EXPECT_EQ(PlayJournal::read(path), std::vector<CountedPlay>(plays.begin(), plays.begin() + 2)) << cut;
    }
    // The next run appends after the torn record.
    writeBytes(path, whole.substr(0, lastStart + records[2].size() / 2) + records[2]);
    EXPECT_EQ(PlayJournal::read(path), (std::vector<CountedPlay>{plays[0], plays[1], plays[2]}));

    const struct {
        const char* what;
        size_t offset; // into the middle record
    } damages[] = {{"magic", 0},
                   {"length", 5},
                   {"name", 12},
                   {"date", records[1].size() - 6},
                   {"checksum", records[1].size() - 1}};
    for (const auto& damage : damages) {
        std::string bytes = whole;
        bytes[records[0].size() + damage.offset] ^= 0x5A;
        writeBytes(path, bytes);
        EXPECT_EQ(PlayJournal::read(path), (std::vector<CountedPlay>{plays[0], plays[2]})) << damage.what;
    }
    writeBytes(path, "garbage" + records[0]);
    EXPECT_EQ(PlayJournal::read(path), std::vector<CountedPlay>{plays[0]});
    EXPECT_TRUE(PlayJournal::read(folder.file("missing")).empty());
}

// One play is one small record appended, whatever the library's size; the settings file is not
// touched.
TEST(PlayJournal, APlayAppendsAFewDozenBytesAndLeavesTheSettingsAlone) {
    Library library;
    PlayJournal journal(library.defaults.path());
    library.player.main_record.push_back(played("ponylips.mod", "/home/user/Music/Amiga modules", "0", 0));
    library.player.record = library.player.main_record;
    library.player.savecurrentplaylist();
    const auto saved = std::filesystem::last_write_time(library.defaults.path());
    const std::string settings = readBytes(library.defaults.path());

    const TrackRecord first = played("ponylips.mod", "/home/user/Music/Amiga modules", "1", 1700000000);
    ASSERT_TRUE(journal.append(first));
    const auto oneRecord = std::filesystem::file_size(journal.path());
    EXPECT_LE(oneRecord, 100u);
    ASSERT_TRUE(journal.append(played("ponylips.mod", "/home/user/Music/Amiga modules", "2", 1700000300)));
    EXPECT_EQ(std::filesystem::file_size(journal.path()), 2 * oneRecord);
    EXPECT_EQ(std::filesystem::last_write_time(library.defaults.path()), saved);
    EXPECT_EQ(readBytes(library.defaults.path()), settings);
    EXPECT_EQ(PlayJournal::read(journal.path()).back(),
              (CountedPlay{"ponylips.mod", "/home/user/Music/Amiga modules", "2", at(1700000300)}));
    EXPECT_EQ(std::filesystem::status(journal.path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(PlayJournal, FoldingGivesEveryStoredPlaylistHoldingTheTrackItsLastPlay) {
    mac::PropertyList defaults;
    tarnolux::storePlaylist(defaults, "Main Library",
                            {played("a.mod", "/x", "2", 1600000000), played("a.mod", "/z", "5", 1600000000),
                             played("b.mod", "/y", "0", 0), played("later.mod", "/y", "9", 1800000000)});
    tarnolux::storePlaylist(defaults, "Mine",
                            {played("b.mod", "/y", "0", 0), played("a.mod", "/x", "2", 1600000000),
                             played("c.mod", "/y", "1", 1600000000)});
    mac::PropertyList row;
    std::vector<mac::PropertyList> drawer;
    for (const char* name : {"Main Library", "Mine"}) {
        row.setString("tb2col1", name);
        drawer.push_back(row.copy());
    }
    defaults.setDictionaryArray("ModPlayerPlaylist", drawer);
    const uint64_t revision = defaults.revision();

    const size_t applied = PlayJournal::foldInto(
        defaults, {{"a.mod", "/x", "3", at(1700000000)},
                   {"b.mod", "/y", "1", at(1700000050)},
                   {"a.mod", "/x", "4", at(1700000100)},       // the later play of a.mod wins
                   {"c.mod", "/y", "2", at(1700000200)},       // left the library: dropped everywhere
                   {"gone.mod", "/x", "8", at(1700000200)},    // no longer anywhere
                   {"later.mod", "/y", "3", at(1700000000)}}); // a later play is stored already
    EXPECT_EQ(applied, 3u);
    EXPECT_NE(defaults.revision(), revision);
    const auto library = tarnolux::loadPlaylist(defaults, "Main Library");
    EXPECT_EQ(counts(library), (std::vector<std::string>{"a.mod=4", "a.mod=5", "b.mod=1", "later.mod=9"}));
    EXPECT_EQ(library[0].tbcol6, at(1700000100));
    EXPECT_EQ(library[1].tbcol6, at(1600000000)) << "the same name in another folder is another track";
    EXPECT_EQ(library[2].tbcol6, at(1700000050));
    EXPECT_EQ(library[3].tbcol6, at(1800000000));
    EXPECT_EQ(counts(tarnolux::loadPlaylist(defaults, "Mine")),
              (std::vector<std::string>{"b.mod=1", "a.mod=4", "c.mod=1"}));
    EXPECT_EQ(tarnolux::loadPlaylist(defaults, "Mine")[1].tbcol6, at(1700000100));

    // Folding again changes nothing: a journal whose plays a save already holds is harmless.
    const uint64_t folded = defaults.revision();
    PlayJournal::foldInto(defaults, {{"a.mod", "/x", "4", at(1700000100)}});
    EXPECT_EQ(defaults.revision(), folded);
}

TEST(PlayJournal, TheJournalGoesOnlyOnceASaveHoldingItsPlaysReplacedTheSettings) {
    Library library;
    PlayJournal journal(library.defaults.path());
    library.defaults.afterSave = [&] { journal.settingsSaved(); };
    library.player.plays = &journal;
    auto& player = library.player;
    player.main_record.push_back(played("ponylips.mod", "/music", "0", 0));
    player.record = player.main_record;
    player.savecurrentplaylist();
    const auto count = [&](const std::string& path) {
        return tarnolux::loadPlaylist(mac::UserDefaults(path), "Main Library").at(0).tbcol4;
    };
    const auto play = [&](const std::string& number) {
        player.main_record[0].tbcol4 = player.record[0].tbcol4 = number;
        player.main_record[0].tbcol6 = player.record[0].tbcol6 = at(1700000000);
        ASSERT_TRUE(journal.append(player.main_record[0]));
    };

    play("1");
    // A save of other keys (the drawer's, the settings') does not hold the play.
    library.defaults.setInteger("DrawerWidth", 200);
    ASSERT_TRUE(library.defaults.synchronize());
    EXPECT_TRUE(std::filesystem::exists(journal.path()));
    // Held writes write nothing yet.
    library.defaults.holdWrites(true);
    player.savecurrentplaylist();
    EXPECT_TRUE(std::filesystem::exists(journal.path()));
    // A play after the library went into the defaults is not in the held write.
    play("2");
    library.defaults.holdWrites(false);
    ASSERT_TRUE(library.defaults.synchronize());
    EXPECT_EQ(count(library.defaults.path()), "1");
    EXPECT_TRUE(std::filesystem::exists(journal.path()));
    // A save that is killed before it replaces the settings file keeps the journal.
    library.defaults.beforeReplace = [] { throw std::runtime_error("killed"); };
    EXPECT_THROW(player.savecurrentplaylist(), std::runtime_error);
    library.defaults.beforeReplace = nullptr;
    EXPECT_TRUE(std::filesystem::exists(journal.path()));

    player.savecurrentplaylist();
    EXPECT_FALSE(std::filesystem::exists(journal.path()));
    EXPECT_EQ(count(library.defaults.path()), "2");
    // The next play starts a new journal.
    play("3");
    EXPECT_EQ(PlayJournal::read(journal.path()).size(), 1u);
    player.savecurrentplaylist();
    EXPECT_FALSE(std::filesystem::exists(journal.path()));
}

// A start folds in what an earlier run left (killed, or its save failed); the journal stays
// until a save holds its plays. Settings that cannot be read keep their journal beside them.
TEST(PlayJournal, AStartFoldsInTheJournalOfAnEarlierRun) {
    Library library;
    library.player.main_record.push_back(played("ponylips.mod", "/music", "0", 0));
    library.player.record = library.player.main_record;
    library.player.savecurrentplaylist();
    {
        PlayJournal earlier(library.defaults.path());
        ASSERT_TRUE(earlier.append(played("ponylips.mod", "/music", "1", 1700000000)));
        ASSERT_TRUE(earlier.append(played("removed.mod", "/music", "1", 1700000000)));
    }
    mac::UserDefaults defaults(library.defaults.path());
    PlayJournal journal(defaults.path());
    EXPECT_EQ(journal.foldIntoAtStart(defaults), 1u);
    EXPECT_EQ(counts(tarnolux::loadPlaylist(defaults, "Main Library")),
              std::vector<std::string>{"ponylips.mod=1"});
    EXPECT_TRUE(journal.pending());
    defaults.afterSave = [&] { journal.settingsSaved(); };
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(std::filesystem::exists(journal.path()));
    EXPECT_EQ(counts(tarnolux::loadPlaylist(mac::UserDefaults(defaults.path()), "Main Library")),
              std::vector<std::string>{"ponylips.mod=1"});

    {
        PlayJournal earlier(defaults.path());
        ASSERT_TRUE(earlier.append(played("ponylips.mod", "/music", "2", 1700000100)));
    }
    PlayJournal damaged(defaults.path());
    damaged.setAside(defaults.path() + ".damaged");
    EXPECT_FALSE(std::filesystem::exists(damaged.path()));
    EXPECT_EQ(PlayJournal::read(PlayJournal::pathFor(defaults.path() + ".damaged")).size(), 1u);
}
