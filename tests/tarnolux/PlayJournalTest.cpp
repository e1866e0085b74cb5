// The journal of counted plays beside the settings: records a kill tears are passed over, a start
// folds the plays into every stored playlist that holds the track (and drops those of tracks
// that left the library), and the journal goes only once a save that holds its plays replaced
// the settings file.

#include "PlayJournal.h"
#include "PlaylistStore.h"
#include "StoreSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// CRC-32 (the zlib polynomial), to make records whose checksum holds over anything.
uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A record of the play whose date field holds seconds, checksum and all as a writer makes it.
std::string recordDated(const CountedPlay& play, uint64_t seconds) {
    std::string record = PlayJournal::encode(play);
    const size_t date = record.size() - 4 - 8;
    for (int i = 0; i < 8; ++i) record[date + i] = char((seconds >> (8 * i)) & 0xFF);
    const uint32_t crc = crc32Of(record.substr(4, record.size() - 8));
    for (int i = 0; i < 4; ++i) record[record.size() - 4 + i] = char((crc >> (8 * i)) & 0xFF);
    return record;
}

void storeLibrary(const std::string& settings, const std::vector<TrackRecord>& records) {
    mac::UserDefaults defaults(settings);
    tarnolux::storePlaylist(defaults, "Main Library", records);
    ASSERT_TRUE(defaults.synchronize());
}

std::vector<std::string> storedCounts(const std::string& settings) {
    return counts(tarnolux::loadPlaylist(mac::UserDefaults(settings), "Main Library"));
}

struct stat linkStatus(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

} // namespace

// A play recorded while the clock was set back is not dropped for its date: the count it carries
// wins when it is higher, and the later date stays. A record whose date the settings cannot
// hold, or whose count is no number, is taken as damaged even though its checksum holds.
TEST(PlayJournal, APlayIsNeverDroppedForItsDateAndAnImpossibleOneIsDamage) {
    mac::PropertyList defaults;
    tarnolux::storePlaylist(defaults, "Main Library",
                            {played("a.mod", "/m", "5", 1700003600), played("b.mod", "/m", "3", 1700000000)});
    PlayJournal::foldInto(defaults, {{"a.mod", "/m", "6", at(1700000000)},   // an hour before the stored play
                                     {"b.mod", "/m", "2", at(1700009000)},   // later, with a lower count
                                     {"b.mod", "/m", "1", at(1700000500)}}); // the order does not matter
    const auto library = tarnolux::loadPlaylist(defaults, "Main Library");
    EXPECT_EQ(counts(library), (std::vector<std::string>{"a.mod=6", "b.mod=3"}));
    EXPECT_EQ(library[0].tbcol6, at(1700003600));
    EXPECT_EQ(library[1].tbcol6, at(1700009000));

    using mac::PropertyList;
    const CountedPlay first{"first.mod", "/m", "1", at(1700000000)},
        last{"last.mod", "/m", "2", at(1700000100)};
    const struct {
        int64_t seconds;
        bool kept;
    } dates[] = {{PropertyList::EarliestDateSeconds - 1, false},
                 {PropertyList::EarliestDateSeconds, true},
                 {-1, true},
                 {PropertyList::LatestDateSeconds, true},
                 {PropertyList::LatestDateSeconds + 1, false},
                 {4102444800, false}, // 2100-01-01
                 {INT64_MAX, false},
                 {INT64_MIN, false}};
    testsupport::TempFolder folder;
    const std::string path = folder.file("tarnolux.plist.plays");
    for (const auto& date : dates) {
        const CountedPlay middle{"middle.mod", "/m", "4", at(0)};
        writeBytes(path, PlayJournal::encode(first) + recordDated(middle, uint64_t(date.seconds)) +
                             PlayJournal::encode(last));
        const auto plays = PlayJournal::read(path);
        ASSERT_EQ(plays.size(), date.kept ? 3u : 2u) << date.seconds;
        EXPECT_EQ(plays.front(), first);
        EXPECT_EQ(plays.back(), last);
        if (!date.kept) continue;
        // What is read is what the settings keep.
        mac::PropertyList stored;
        TrackRecord unplayed = played("middle.mod", "/m", "0", 0);
        unplayed.tbcol6.reset();
        tarnolux::storePlaylist(stored, "Main Library", {unplayed});
        PlayJournal::foldInto(stored, plays);
        EXPECT_EQ(tarnolux::loadPlaylist(stored, "Main Library")[0].tbcol6, at(date.seconds)) << date.seconds;
    }
    for (const char* count : {"", "x", "-1", "+1", "1x", "99999999999999999999999"}) {
        writeBytes(path, PlayJournal::encode(first) +
                             PlayJournal::encode({"middle.mod", "/m", count, at(1)}) +
                             PlayJournal::encode(last));
        EXPECT_EQ(PlayJournal::read(path), (std::vector<CountedPlay>{first, last})) << count;
    }
}

// What stands at a journal's name and is not a regular file of the user's (a folder, a pipe, a
// symbolic link to a journal elsewhere, a file of another user) is moved aside with one message,
// whether it is there at the start, comes before the first play or replaces the journal while
// the program runs; nothing is read, opened or written through it, nothing waits on it, and the
// plays go on into a file of the program's own.
TEST(PlayJournal, WhatIsNotARegularFileOfTheUsersIsSetAsideAndNeverOpenedThrough) {
    testsupport::TempFolder folder;
    const std::string elsewhere = folder.file("elsewhere.plays");
    const std::string elsewhereBytes = PlayJournal::encode({"a.mod", "/m", "9", at(1700000000)});
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        mode_t type;
    } things[] = {
        {"is a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, S_IFDIR},
        {"is not a regular file (a pipe, device or socket)",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, S_IFIFO},
        {"is a symbolic link",
         [&](const std::string& path) { std::filesystem::create_symlink(elsewhere, path); }, S_IFLNK},
        {"belongs to another user",
         [&](const std::string& path) {
             writeBytes(path, elsewhereBytes);
             ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         },
         S_IFREG},
        {"is too large for a file of counted plays",
         [](const std::string& path) {
             writeBytes(path, "");
             std::filesystem::resize_file(path, uintmax_t(300) << 20); // sparse
         },
         S_IFREG},
    };
    enum class When { AtStart, BeforeTheFirstPlay, WhileRunning };
    int run = 0;
    for (const auto& thing : things) {
        if (std::string(thing.what) == "belongs to another user" && !root) continue; // cannot make one
        for (When when : {When::AtStart, When::BeforeTheFirstPlay, When::WhileRunning}) {
            SCOPED_TRACE(std::string(thing.what) + " " + std::to_string(int(when)));
            const std::string settings = folder.file("run" + std::to_string(++run) + "/tarnolux.plist");
            std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
            storeLibrary(settings, {played("a.mod", "/m", "0", 0)});
            writeBytes(elsewhere, elsewhereBytes);
            const std::string base = PlayJournal::pathFor(settings);
            mac::UserDefaults defaults(settings);
            PlayJournal journal(settings);
            if (when == When::AtStart) thing.make(base);
            EXPECT_EQ(journal.foldIntoAtStart(defaults), 0u) << "nothing was read through it";
            EXPECT_EQ(counts(tarnolux::loadPlaylist(defaults, "Main Library")),
                      std::vector<std::string>{"a.mod=0"});
            if (when == When::BeforeTheFirstPlay) thing.make(base);
            if (when == When::WhileRunning) {
                ASSERT_TRUE(journal.append(played("a.mod", "/m", "1", 1700000000)));
                ASSERT_EQ(journal.path(), base);
                EXPECT_TRUE(journal.takeMessages().empty());
                std::filesystem::remove(base);
                thing.make(base);
                // Nothing is written through it, nothing waits on it.
                EXPECT_TRUE(PlayJournal::read(base).empty());
            }
            ASSERT_TRUE(journal.append(played("a.mod", "/m", "2", 1700000100)));
            const auto messages = journal.takeMessages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], "The file of counted plays \"" + base + "\" " + thing.what +
                                       "; it was moved aside to \"" + base +
                                       ".set-aside\" and is neither read nor written.");
            EXPECT_EQ(linkStatus(base + ".set-aside").st_mode & S_IFMT, thing.type);
            EXPECT_EQ(testsupport::readAll(elsewhere).size(), elsewhereBytes.size());
            EXPECT_EQ(PlayJournal::read(elsewhere).size(), 1u) << "the file the link names is unchanged";
            // The plays are in a regular file of the program's own at the journal's name.
            EXPECT_EQ(journal.path(), base);
            EXPECT_EQ(linkStatus(base).st_mode & S_IFMT, S_IFREG);
            std::vector<std::string> kept;
            for (const CountedPlay& play : PlayJournal::read(base)) kept.push_back(play.count);
            EXPECT_EQ(kept, (when == When::WhileRunning ? std::vector<std::string>{"1", "2"}
                                                        : std::vector<std::string>{"2"}));
            EXPECT_TRUE(journal.takeMessages().empty()) << "one message";
        }
    }
}

// A journal that cannot be read is told and kept; the start goes on and the plays of this run go
// into another file, which the save removes.
TEST(PlayJournal, AJournalThatCannotBeReadIsToldAndKept) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    testsupport::TempFolder folder;
    const std::string settings = folder.file("tarnolux.plist");
    storeLibrary(settings, {played("a.mod", "/m", "0", 0)});
    const std::string base = PlayJournal::pathFor(settings);
    writeBytes(base, PlayJournal::encode({"a.mod", "/m", "4", at(1700000000)}));
    ASSERT_EQ(::chmod(base.c_str(), 0), 0);
    mac::UserDefaults defaults(settings);
    PlayJournal journal(settings);
    defaults.afterSave = [&] { journal.settingsSaved(); };
    EXPECT_EQ(journal.foldIntoAtStart(defaults), 0u);
    EXPECT_EQ(journal.takeMessages(),
              std::vector<std::string>{"The file of counted plays \"" + base +
                                       "\" could not be read (Permission denied); its plays are not counted "
                                       "now, and it is kept."});
    ASSERT_TRUE(journal.append(played("a.mod", "/m", "1", 1700000100)));
    EXPECT_EQ(journal.path(), base + "-2");
    journal.libraryStored();
    tarnolux::storePlaylist(defaults, "Main Library", {played("a.mod", "/m", "1", 1700000100)});
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(std::filesystem::exists(base + "-2"));
    EXPECT_TRUE(std::filesystem::exists(base));
    ASSERT_EQ(::chmod(base.c_str(), 0600), 0);
    EXPECT_EQ(PlayJournal::read(base).size(), 1u);
}

// Two programs on one settings folder: each appends to a journal of its own, and a save of one
// removes only its own. The other's plays survive it, also those a third program folded in at
// its start while the other ran, and a start after the other was killed folds them in.
TEST(PlayJournal, TwoProgramsOnOneSettingsFolderKeepEachOthersPlays) {
    testsupport::TempFolder folder;
    const std::string settings = folder.file("config/tarnolux.plist");
    std::filesystem::create_directories(folder.file("config"));
    storeLibrary(settings, {played("a.mod", "/m", "0", 0), played("b.mod", "/m", "0", 0)});
    struct Program {
        explicit Program(const std::string& settings) : defaults(settings), journal(settings) {
            journal.foldIntoAtStart(defaults);
            defaults.afterSave = [this] { journal.settingsSaved(); };
        }
        // A counted play kept as the program keeps it; a save of its library.
        void play(const std::string& name, const std::string& count, int64_t when) {
            ASSERT_TRUE(journal.append(played(name, "/m", count, when)));
            auto library = tarnolux::loadPlaylist(defaults, "Main Library");
            for (TrackRecord& r : library)
                if (r.tbcol1 == name) r.tbcol4 = count, r.tbcol6 = at(when);
            unsaved = library;
        }
        void save() {
            if (!unsaved.empty()) tarnolux::storePlaylist(defaults, "Main Library", unsaved);
            journal.libraryStored();
            ASSERT_TRUE(defaults.synchronize());
        }
        mac::UserDefaults defaults;
        PlayJournal journal;
        std::vector<TrackRecord> unsaved;
    };
    auto first = std::make_unique<Program>(settings);
    auto second = std::make_unique<Program>(settings);
    first->play("a.mod", "1", 1700000000);
    second->play("b.mod", "1", 1700000010);
    const std::string firstFile = first->journal.path(), secondFile = second->journal.path();
    EXPECT_NE(firstFile, secondFile);
    first->save();
    EXPECT_FALSE(std::filesystem::exists(firstFile));
    EXPECT_EQ(PlayJournal::pathsFor(settings), std::vector<std::string>{secondFile});
    second->play("b.mod", "2", 1700000020);
    {
        // A third program starts while the second runs: it counts the second's plays, and its
        // save leaves them to the second.
        Program third(settings);
        EXPECT_EQ(counts(tarnolux::loadPlaylist(third.defaults, "Main Library")),
                  (std::vector<std::string>{"a.mod=1", "b.mod=2"}));
        third.save();
        EXPECT_EQ(PlayJournal::read(secondFile).size(), 2u);
        // Its own plays go into a file of its own.
        third.play("a.mod", "2", 1700000030);
        EXPECT_NE(third.journal.path(), secondFile);
        third.save();
    }
    EXPECT_EQ(PlayJournal::pathsFor(settings), std::vector<std::string>{secondFile});
    second.reset(); // killed: nothing saved
    first.reset();
    EXPECT_EQ(PlayJournal::read(secondFile).size(), 2u);

    Program later(settings);
    EXPECT_EQ(counts(tarnolux::loadPlaylist(later.defaults, "Main Library")),
              (std::vector<std::string>{"a.mod=2", "b.mod=2"}));
    later.save();
    EXPECT_TRUE(PlayJournal::pathsFor(settings).empty());
    EXPECT_EQ(storedCounts(settings), (std::vector<std::string>{"a.mod=2", "b.mod=2"}));
}

// A full disk: the play is not written, the error says why, the journal keeps only whole
// records, and a play after room was made is written.
TEST(PlayJournal, AFullDiskSaysWhyAndLeavesOnlyWholeRecords) {
    testsupport::TempFolder folder;
    const std::string small = folder.file("small");
    const std::optional<std::string> found = testsupport::inSmallFileSystem(small, "64k", [&] {
        PlayJournal journal(small + "/tarnolux.plist");
        // Records up to the end of the journal's first block, so that the next is cut.
        const TrackRecord play = played("a.mod", std::string(200, 'f'), "1", 1700000000);
        const size_t record = PlayJournal::encode({play.tbcol1, play.tbcol3, "1", *play.tbcol6}).size();
        size_t whole = 0;
        while ((whole + 1) * record <= 4096 && journal.append(play)) ++whole;
        // The disk is filled.
        const int filler = ::open((small + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        const bool failed = !journal.append(play);
        std::string text = std::to_string(failed) + ":" + journal.lastError() + ":" +
                           std::to_string(std::filesystem::file_size(journal.path()) == whole * record) +
                           ":" + std::to_string(PlayJournal::read(journal.path()).size() == whole);
        std::filesystem::remove(small + "/filler");
        const bool written = journal.append(play);
        return text + ":" + std::to_string(written) + ":" +
               std::to_string(PlayJournal::read(journal.path()).size() == whole + 1);
    });
    if (!found) GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(*found, "1:No space left on device:1:1:1:1");
}
