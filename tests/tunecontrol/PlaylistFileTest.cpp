// Playlist files: the byte layout, round trips, relative paths, damaged files refused with the
// list kept, and saves that fail or are killed keeping the old file.
#include "EngineTestSupport.h"

#include "winplayer/playlist/PlaylistArchive.h"
#include "winplayer/playlist/PlaylistFile.h"

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using namespace std::string_literals;

// Tunes are files ending in ".fk" that exist.
TuneLookup FakeLookup() {
    // Neither info struct is filled. The size check needs a name before ".fk".
    return [](const std::string& path, PluginInfo&, TuneInfo&) {
        return path.size() > 3 && path.ends_with(".fk") && fs::exists(path);
    };
}

// Seven columns in file order: title, composer, subtune, playtime, path, subtune count, rate. The
// default data 9000 is 180 s at 50 Hz.
PlaylistEntry Entry(const std::string& title, const std::string& path, uint32_t data = 9000,
                    const std::string& subtune = "1", const std::string& rate = "50") {
    PlaylistEntry entry;
    entry.Columns = {title, "Composer", subtune, "03:00", path, "3", rate};
    entry.Data = data;
    return entry;
}

// Parent folders are created so nested names such as "tunes/deep.fk" work.
std::string Tune(const ScratchFolder& folder, const std::string& name) {
    fs::create_directories((folder / name).parent_path());
    WriteText(folder / name, "tune");
    return (folder / name).string();
}

std::vector<PlaylistEntry> Rows(const PlaylistEntries& list) {
    std::vector<PlaylistEntry> rows;
    for (int i = 0; i < list.Count(); ++i) rows.push_back(list.Entry(i));
    return rows;
}

// Sets the checksum field to the byte sum of the rest, so that only the other checks can refuse.
std::string WithChecksum(std::string bytes) {
    // The checksum is the byte sum of everything except bytes 16-19, wrapping at 32 bits, stored
    // little-endian in those bytes.
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (i < 16 || i >= 20) sum += static_cast<uint8_t>(bytes[i]);
    for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<char>(sum >> (8 * i));
    return bytes;
}

// Little-endian 32-bit read at offset.
uint32_t Dword(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

TEST(PlaylistFile, EmptyListIs112BytesWithItsByteSum) {
    const std::string bytes = EncodePlaylist(DefaultColumnLayout(), {}, "/x/list.tvl", false);
    // 16 header bytes, a 4-byte checksum, seven 12-byte column records, the 0xFFFFFFFF marker at
    // 104 and the entry count at 108: 16 + 4 + 84 + 4 + 4 = 112.
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(bytes.substr(0, 16), "\x0fTIV-PL-Ver.1.00");
    EXPECT_EQ(Dword(bytes, 16), 0x959u);  // the sum of the other 108 bytes, counted by hand
    EXPECT_EQ(Dword(bytes, 20 + 12), 0u); // composer: left
    EXPECT_EQ(Dword(bytes, 20 + 12 + 4), 96u);
    // The marker that closes the column records.
    EXPECT_EQ(Dword(bytes, 20 + 84), 0xFFFFFFFFu);
    EXPECT_EQ(Dword(bytes, 108), 0u);
}

TEST(PlaylistFile, SavedNamesEndInTheExtension) {
    EXPECT_EQ(WithPlaylistExtension("/music/MyList"), "/music/MyList.tvl");
    // A name already ending in the extension, in either letter case, is kept; a bare "tvl" has no
    // dot, so it is extended.
    EXPECT_EQ(WithPlaylistExtension("/music/MyList.TVL"), "/music/MyList.TVL");
    EXPECT_EQ(WithPlaylistExtension("/music/list.tvl"), "/music/list.tvl");
    EXPECT_EQ(WithPlaylistExtension("tvl"), "tvl.tvl");
}

TEST(PlaylistFile, HandBuiltFileLoads) {
    ScratchFolder folder;
    const std::string tune = Tune(folder, "tunes/deep.fk");
    // Each record is format, width and order. Column 0 has order 1 and column 1 order 0. Each
    // string is a length byte and its text. The path's leading quote marks it as relative to the
    // list's folder: 0x0e = 1 + 13 characters. 0x20002328 is 9000 with the current bit 0x20000000.
    const std::string file = "\x0fTIV-PL-Ver.1.00"s + "\x74\x15\x00\x00"s +
                             // format, width, order of seven columns; composer shown first
                             "\0\0\0\0\x96\0\0\0\x01\0\0\0"s + "\0\0\0\0\x50\0\0\0\0\0\0\0"s +
                             "\x02\0\0\0\x1a\0\0\0\x02\0\0\0"s + "\x02\0\0\0\x32\0\0\0\x03\0\0\0"s +
                             "\0\0\0\0\0\0\0\0\x04\0\0\0"s + "\0\0\0\0\0\0\0\0\x05\0\0\0"s +
                             "\0\0\0\0\0\0\0\0\x06\0\0\0"s + "\xff\xff\xff\xff"s + "\x01\0\0\0"s +
                             "\x09"
                             "Deep Blue"
                             "\x04"
                             "Damo"
                             "\x01"
                             "2"
                             "\x05"
                             "03:00"
                             "\x0e\"tunes/deep.fk"
                             "\x01"
                             "3"
                             "\x02"
                             "50"s +
                             "\x28\x23\x00\x20"s; // 9000 ticks, current
    // 112 bytes of frame, 43 of strings with their length bytes, and the 4-byte data word.
    ASSERT_EQ(file.size(), 159u);
    WriteText(folder / "list.tvl", file);

    PlaylistEntries list(FakeLookup());
    ColumnLayout columns = DefaultColumnLayout();
    std::string error;
    ASSERT_TRUE(LoadPlaylist((folder / "list.tvl").string(), list, columns, false, error)) << error;
    // The column records are read into the layout as {format, width, order}.
    EXPECT_EQ(columns[0], (ColumnRecord{0, 150, 1}));
    EXPECT_EQ(columns[1], (ColumnRecord{0, 80, 0}));
    ASSERT_EQ(list.Count(), 1);
    const PlaylistEntry& entry = list.Entry(0);
    EXPECT_EQ(entry.Columns[ColTitle], "Deep Blue");
    EXPECT_EQ(entry.Columns[ColComposer], "Damo");
    EXPECT_EQ(entry.Subtune(), 2);
    EXPECT_EQ(entry.Path(), tune);
    EXPECT_EQ(entry.SubtuneCount(), 3);
    EXPECT_EQ(entry.Rate(), 50);
    EXPECT_EQ(entry.Data, 9000u); // no current mark outside the default playlist

    // The default playlist keeps it; the same bytes written again are the file.
    ASSERT_TRUE(LoadPlaylist((folder / "list.tvl").string(), list, columns, true, error)) << error;
    EXPECT_EQ(list.Entry(0).Data, 0x20002328u);
    // Encoding outside the default playlist still writes the current bit the row carries, and the
    // path goes back to its relative form, so the bytes match.
    EXPECT_EQ(EncodePlaylist(columns, Rows(list), (folder / "list.tvl").string(), false), file);
}

TEST(PlaylistFile, FullListRoundTripsByteForByte) {
    ScratchFolder folder;
    const std::vector<std::string> tunes = {Tune(folder, "a.fk"), Tune(folder, "Sub/B.fk"),
                                            Tune(folder, "c.fk")};
    PlaylistEntries list(FakeLookup());
    // Low bits of Data carry the row number, and only row 5 is current.
    for (int i = 0; i < PlaylistEntries::MaxEntries; ++i) {
        // Titles of every length form: one byte, three bytes, seven bytes.
        const std::string title = i == 1   ? std::string(300, 'x')
                                  : i == 2 ? std::string(70000, 'y')
                                           : "Tune " + std::to_string(i);
        list.InsertEntry(-1,
                         Entry(title, tunes[i % 3], 0x0F000000u | uint32_t(i) | (i == 5 ? EntryCurrent : 0)));
    }
    // The list is full at MaxEntries, so the insert returns -1.
    EXPECT_EQ(list.InsertEntry(-1, Entry("one too many", tunes[0])), -1);
    // Each record has a width and order unlike the defaults, with the orders reversed, so a mix-up
    // of fields shows on the round trip.
    ColumnLayout columns = {{0, 10, 6}, {1, 20, 5}, {2, 30, 4}, {0, 40, 3}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}};

    for (const bool isDefault : {true, false}) {
        // TIV.tvl is saved as the default playlist, mine.tvl as an ordinary one.
        const std::string path = (folder / (isDefault ? "TIV.tvl" : "mine.tvl")).string();
        std::string error;
        ASSERT_TRUE(SavePlaylist(path, list, columns, isDefault, error)) << error;
        const std::string first = ReadText(path);
        // Outside the default playlist, paths in its folder are stored relative to it.
        EXPECT_EQ(first.find("\x09\"Sub/B.fk") != std::string::npos, !isDefault);
        // The default playlist keeps the full path.
        EXPECT_EQ(first.find(tunes[1]) != std::string::npos, isDefault);

        PlaylistEntries again(FakeLookup());
        ColumnLayout read;
        ASSERT_TRUE(LoadPlaylist(path, again, read, isDefault, error)) << error;
        EXPECT_EQ(read, columns);
        ASSERT_EQ(again.Count(), PlaylistEntries::MaxEntries);
        EXPECT_EQ(again.Entry(1).Columns[ColTitle].size(), 300u);
        EXPECT_EQ(again.Entry(2).Columns[ColTitle].size(), 70000u);
        EXPECT_EQ(again.Entry(4).Path(), tunes[1]);
        // Current marks survive loading only into the default playlist.
        EXPECT_EQ(again.FindCurrentEntry(), isDefault ? 5 : -1);
        // The mark is put back so the second save can equal the first.
        if (!isDefault) again.MarkCurrent(5);
        ASSERT_TRUE(SavePlaylist(path, again, read, isDefault, error)) << error;
        // Compared with EXPECT_TRUE, a mismatch prints none of the 70000-byte title.
        EXPECT_TRUE(ReadText(path) == first);
    }
}

TEST(PlaylistFile, RelativePathsFollowTheFolderAndMissingFilesAreMarked) {
    ScratchFolder one, two;
    // The list lives in a folder whose name holds capitals, so that a path lower-cased by another
    // player is never inside it, whatever name the scratch folder was given.
    const std::string inside = Tune(one, "Songs/a/tune.fk");
    const std::string outside = Tune(two, "far.fk");
    PlaylistEntries list(FakeLookup());
    // The row is flagged missing though its file exists; loading clears the flag.
    list.InsertEntry(-1, Entry("in", inside, 100 | EntryMissing));
    list.InsertEntry(-1, Entry("out", outside, 200));
    list.InsertEntry(-1, Entry("gone", (one / "Songs/gone.fk").string(), 300));
    // Written by a player that kept its paths in lower case.
    const std::string mixed = Tune(one, "Songs/Mixed/Case.FK");
    std::string lower = mixed;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    list.InsertEntry(-1, Entry("case", lower.substr(0, lower.size() - 3) + ".fk", 400));
    std::string error;
    ColumnLayout columns = DefaultColumnLayout();
    ASSERT_TRUE(SavePlaylist((one / "Songs/list.tvl").string(), list, columns, false, error)) << error;
    const std::string bytes = ReadText(one / "Songs/list.tvl");
    // 0x0a = the quote and the 9 characters of "a/tune.fk".
    EXPECT_NE(bytes.find("\x0a\"a/tune.fk"), std::string::npos);
    // A tune outside the list's folder is stored whole, after its own length byte.
    EXPECT_NE(bytes.find(char(outside.size()) + outside), std::string::npos);

    // Moved with its tunes, the list finds them in the new place.
    ScratchFolder moved;
    fs::copy(one.Path, moved.Path, fs::copy_options::recursive);
    PlaylistEntries loaded(FakeLookup());
    ASSERT_TRUE(LoadPlaylist((moved / "Songs/list.tvl").string(), loaded, columns, false, error)) << error;
    ASSERT_EQ(loaded.Count(), 4);
    EXPECT_EQ(loaded.Entry(0).Path(), (moved / "Songs/a/tune.fk").string());
    EXPECT_EQ(loaded.Entry(0).Data, 100u); // there again: no longer missing
    EXPECT_EQ(loaded.Entry(1).Path(), outside);
    // The file never existed, so the row stays marked missing after loading.
    EXPECT_EQ(loaded.Entry(2).Data, 300u | EntryMissing);
    // Stored whole: on a file system that tells letter cases apart, "songs/" is another folder than
    // "Songs/", so the path is not relative to the list. Loaded, it is found again in its own case.
    EXPECT_EQ(loaded.Entry(3).Path(), mixed);
}

TEST(PlaylistFile, InsertsAtARowUpToTheListsLimit) {
    ScratchFolder folder;
    const std::string tune = Tune(folder, "t.fk");
    PlaylistEntries source(FakeLookup());
    for (int i = 0; i < 3; ++i)
        source.InsertEntry(-1, Entry("new" + std::to_string(i), tune, EntryCurrent | 50));
    std::string error;
    const std::string path = (folder / "three.tvl").string();
    ASSERT_TRUE(SavePlaylist(path, source, DefaultColumnLayout(), false, error)) << error;

    PlaylistEntries list(FakeLookup());
    for (int i = 0; i < 4; ++i) list.InsertEntry(-1, Entry("old" + std::to_string(i), tune));
    // Rows go in at row 1; the return is the row past them, 1 + 3.
    EXPECT_EQ(InsertPlaylistFile(list, path, 1, error), 4);
    EXPECT_EQ(error, "");
    std::vector<std::string> titles;
    for (const PlaylistEntry& entry : Rows(list)) titles.push_back(entry.Columns[ColTitle]);
    EXPECT_EQ(titles, (std::vector<std::string>{"old0", "new0", "new1", "new2", "old1", "old2", "old3"}));
    EXPECT_EQ(list.FindCurrentEntry(), -1);

    while (list.Count() < PlaylistEntries::MaxEntries - 2) list.InsertEntry(-1, Entry("fill", tune));
    // Only 2 of the 3 fit into the 998 rows; the error names the file and the one left out.
    EXPECT_EQ(InsertPlaylistFile(list, path, 0, error), 2);
    EXPECT_EQ(list.Count(), PlaylistEntries::MaxEntries);
    EXPECT_EQ(list.Order().Count(), PlaylistEntries::MaxEntries);
    EXPECT_EQ(error,
              "The playlist \"three.tvl\" holds 3 entries, but the list takes no more than 1000: 1 entry "
              "was left out.");
}

// A file with more entries than the list takes loads the first 1000 and says how many it left.
TEST(PlaylistFile, EntriesBeyondTheListsLimitAreCountedForTheUser) {
    ScratchFolder folder;
    const std::string tune = Tune(folder, "t.fk");
    // Exactly 1000 loads with an empty error. With 1003, the load still succeeds, holds 1000 rows
    // and tells of the 3 left.
    for (const int count : {1000, 1003}) {
        const std::vector<PlaylistEntry> entries(size_t(count), Entry("many", tune));
        const std::string path = (folder / "many.tvl").string();
        // The file is written straight from EncodePlaylist, which takes more rows than a list can
        // hold.
        std::ofstream(path, std::ios::binary) << EncodePlaylist(DefaultColumnLayout(), entries, path, false);
        PlaylistEntries list(FakeLookup());
        ColumnLayout columns;
        std::string error;
        ASSERT_TRUE(LoadPlaylist(path, list, columns, false, error));
        EXPECT_EQ(list.Count(), PlaylistEntries::MaxEntries);
        EXPECT_EQ(error, count == 1000
                             ? ""
                             : "The playlist \"many.tvl\" holds 1003 entries, but the list takes no "
                               "more than 1000: 3 entries were left out.");
    }
}

TEST(PlaylistFile, DamagedFilesAreRefusedAndTheListKept) {
    ScratchFolder folder;
    const std::string tune = Tune(folder, "t.fk");
    const std::string good = EncodePlaylist(DefaultColumnLayout(), {Entry("Good", tune), Entry("Two", tune)},
                                            (folder / "x.tvl").string(), false);
    const auto encoded = [&](PlaylistEntry entry) {
        return EncodePlaylist(DefaultColumnLayout(), {Entry("Good", tune), entry},
                              (folder / "x.tvl").string(), false);
    };
    const auto patched = [&](size_t offset, std::string with) {
        std::string bytes = good;
        bytes.replace(offset, with.size(), with);
        return bytes;
    };
    // The entry count is at 20 + 84 + 4 = 108, and the first string at 112.
    const size_t count = 20 + 7 * 12 + 4, firstString = count + 4;
    // The two checksum cases keep the stale sum, so the checksum check refuses them. Every other
    // patched case is re-summed so that only the named check can refuse it. The encoded cases
    // carry bad fields that EncodePlaylist writes as they are.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"other header", patched(1, "X")},
        {"checksum field changed", patched(16, "\x01")},
        {"a byte behind offset 20 changed", patched(good.size() - 1, "\x7f")},
        {"huge string length", WithChecksum(patched(firstString, "\xff\xff\xff\xf0\xff\xff\x0f"))},
        {"wide string marker", WithChecksum(patched(firstString, "\xff\xfe\xff"))},
        {"huge entry count", WithChecksum(patched(count, "\xff\xff\xff\x7f"))},
        {"entry count beyond the data", WithChecksum(patched(count, "\x03"))},
        {"eight columns", WithChecksum(patched(20 + 7 * 12, "\0\0\0\0"s))},
        {"six columns", WithChecksum(patched(20 + 6 * 12, "\xff\xff\xff\xff"))},
        {"column order repeats", WithChecksum(patched(20 + 8, "\x01"))},
        {"column order out of range", WithChecksum(patched(20 + 8, "\x07"))},
        {"negative width", WithChecksum(patched(20 + 4, "\xff\xff\xff\xff"))},
        {"rate 0", encoded(Entry("Bad", tune, 9000, "1", "0"))},
        {"rate not a number", encoded(Entry("Bad", tune, 9000, "1", "5O"))},
        {"subtune 0", encoded(Entry("Bad", tune, 9000, "0"))},
        {"subtune beyond the count", encoded(Entry("Bad", tune, 9000, "4"))},
        {"negative subtune", encoded(Entry("Bad", tune, 9000, "-1"))},
        {"empty path", encoded(Entry("Bad", ""))},
        {"path with a zero byte", encoded(Entry("Bad", tune + "\0x"s))},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteText(folder / "bad.tvl", bytes);
        PlaylistEntries list(FakeLookup());
        list.InsertEntry(-1, Entry("Kept", tune));
        // A one-column layout no load would produce, so any change to columns shows.
        ColumnLayout columns = {{0, 1, 0}};
        std::string error;
        EXPECT_FALSE(LoadPlaylist((folder / "bad.tvl").string(), list, columns, true, error));
        EXPECT_NE(error.find("bad.tvl"), std::string::npos) << error;
        // A refused file inserts nothing, and the row given comes back.
        EXPECT_EQ(InsertPlaylistFile(list, (folder / "bad.tvl").string(), 0, error), 0);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Entry(0).Columns[ColTitle], "Kept");
        EXPECT_EQ(columns, (ColumnLayout{{0, 1, 0}}));
    }
    // Cut short anywhere: refused.
    for (size_t size = 0; size < good.size(); ++size) {
        PlaylistFileContents contents;
        std::string error;
        // Each cut keeps at least 20 bytes so WithChecksum has a checksum field to fill; the sum
        // is then right, and only the short data refuses the file.
        EXPECT_FALSE(DecodePlaylist(WithChecksum(good.substr(0, std::max<size_t>(size, 20))), "x.tvl", false,
                                    contents, error))
            << size;
    }
    // Missing, a folder, a pipe: refused with a message.
    PlaylistEntries list(FakeLookup());
    ColumnLayout columns;
    // A named pipe at a playlist path must be refused with a message, like a missing file or a
    // folder.
    ASSERT_EQ(mkfifo((folder / "pipe.tvl").c_str(), 0600), 0);
    for (const fs::path& path : {folder / "none.tvl", folder.Path, folder / "pipe.tvl"}) {
        std::string error;
        EXPECT_FALSE(LoadPlaylist(path.string(), list, columns, false, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(PlaylistFile, ReadsNoMoreEntriesThanTheListHolds) {
    const std::vector<PlaylistEntry> entries(PlaylistEntries::MaxEntries + 5, Entry("t", "/t.fk"));
    PlaylistFileContents contents;
    std::string error;
    ASSERT_TRUE(DecodePlaylist(EncodePlaylist(DefaultColumnLayout(), entries, "/l.tvl", false), "/l.tvl",
                               false, contents, error))
        << error;
    // Decoding stops at MaxEntries, whatever count the file gives.
    EXPECT_EQ(contents.Entries.size(), size_t(PlaylistEntries::MaxEntries));
}

TEST(PlaylistFile, OnlyTheFirstCurrentMarkOfTheDefaultPlaylistStays) {
    const std::string bytes = EncodePlaylist(DefaultColumnLayout(),
                                             {Entry("a", "/a.fk", 1), Entry("b", "/b.fk", 2 | EntryCurrent),
                                              Entry("c", "/c.fk", 3 | EntryCurrent)},
                                             "/TIV.tvl", true);
    PlaylistFileContents contents;
    std::string error;
    ASSERT_TRUE(DecodePlaylist(bytes, "/TIV.tvl", true, contents, error)) << error;
    // In the default playlist the first current mark stays and later ones lose the bit.
    EXPECT_EQ(contents.Entries[1].Data, 2u | EntryCurrent);
    EXPECT_EQ(contents.Entries[2].Data, 3u);
}

// Saves a list of the given size over the file, in a child process whose files may not grow
// beyond 4096 bytes; the child's exit status.
int SaveInLimitedChild(const std::string& path, bool killedByTheLimit) {
    const pid_t child = fork();
    if (child == 0) {
        // With SIGXFSZ ignored, writing past the limit fails with an error. With the default
        // action the child is killed mid-save.
        std::signal(SIGXFSZ, killedByTheLimit ? SIG_DFL : SIG_IGN);
        // Soft and hard limits are both 4096 bytes; 200 long titles need more.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        PlaylistEntries list(FakeLookup());
        for (int i = 0; i < 200; ++i)
            list.InsertEntry(-1, Entry("A long enough title " + std::to_string(i), "/t.fk"));
        std::string error;
        const bool saved = SavePlaylist(path, list, DefaultColumnLayout(), true, error);
        // _exit skips atexit handlers and stdio flushes in the forked child. Status 0 means the
        // save failed and said the file is unchanged.
        _exit(!saved && error.find("unchanged") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    // The raw wait status goes back, for WIFEXITED and WIFSIGNALED to read.
    waitpid(child, &status, 0);
    return status;
}

TEST(PlaylistFile, AFailedOrKilledSaveKeepsTheOldFile) {
    ScratchFolder folder;
    const std::string path = (folder / "TIV.tvl").string();
    PlaylistEntries list(FakeLookup());
    list.InsertEntry(-1, Entry("Old", "/old.fk"));
    std::string error;
    ASSERT_TRUE(SavePlaylist(path, list, DefaultColumnLayout(), true, error)) << error;
    const std::string old = ReadText(path);

    const int full = SaveInLimitedChild(path, false);
    ASSERT_TRUE(WIFEXITED(full));
    EXPECT_EQ(WEXITSTATUS(full), 0); // refused with the message
    EXPECT_EQ(ReadText(path), old);
    // Only TIV.tvl is left in the folder: the failed save leaves no other file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path), fs::directory_iterator()), 1);

    const int killed = SaveInLimitedChild(path, true);
    // A save killed by the signal still leaves the old bytes.
    ASSERT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(ReadText(path), old);

    // With a second name the file is written in place: the write stops part-way, and the old
    // contents are put back under both names.
    const fs::path other = folder / "other-name.tvl";
    fs::create_hard_link(path, other);
    const int linked = SaveInLimitedChild(path, false);
    ASSERT_TRUE(WIFEXITED(linked));
    // Both names read the old contents after the refused in-place write.
    EXPECT_EQ(WEXITSTATUS(linked), 0); // refused, saying that the file is unchanged
    EXPECT_EQ(ReadText(path), old);
    EXPECT_EQ(ReadText(other.string()), old);

    // Into a folder that does not exist: the failure is reported.
    EXPECT_FALSE(SavePlaylist((folder / "no/such.tvl").string(), list, DefaultColumnLayout(), false, error));
    EXPECT_NE(error.find("such.tvl"), std::string::npos);
}

} // namespace
