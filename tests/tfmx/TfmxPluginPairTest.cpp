// A TFMX pair on the machine, as the plug-in and the module player's back end place it: the
// song list, the sample file's name, the memory layout and the init's registers (read back
// from a probe routine, which notes D0, A0 and A1 at 0x300).
#include "TfmxPluginFixtures.h"

#include "ReplayHarness.h"
#include "plugins/tfmx/TfmxPair.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// Defines the probe that Load passes to LoadPair as tfmx_plugin_probe_routine(), so the tests read
// the init's registers back from 0x300 instead of playing a song.
REPLAY_ROUTINE(tfmx_plugin_probe)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace tfmx_fixture;

// Writes the given slots into a 0x400-byte song file (SongFile's default length) and parses its
// slot table, so each case can state its slots directly.
tfmx::SlotTable Slots(const std::vector<Slot>& slots) {
    const std::string bytes = SongFile(slots);
    return tfmx::SlotsFromFile({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Songs are slot indexes. In "a repeated start counts once", slot 1 starts at 3 like slot 0 and is
// dropped, while slot 2 starts at 10 and stays, giving {0, 2}. The allSame loop also fills slot
// 31.
TEST(TfmxSongList, SlotsThatCount) {
    struct Case {
        const char* What;
        std::vector<Slot> Slots;
        std::vector<int> Songs;
    };
    std::vector<Slot> allSame;
    for (int i = 0; i < 32; ++i) allSame.push_back({i, 0, 5});
    for (const Case& c : {
             Case{"every slot the same song", allSame, {0}},
             Case{"a repeated start counts once", {{0, 3, 9}, {1, 3, 12}, {2, 10, 12}}, {0, 2}},
             Case{"0..0 is empty, so a later start 0 counts", {{1, 0, 4}, {2, 5, 6}}, {1, 2}},
             Case{"end below start", {{0, 1, 4}, {1, 9, 8}, {2, 5, 5}}, {0, 2}},
             Case{"slot 31 is never a song", {{31, 1, 2}}, {}},
             Case{"slots 0, 2 and 5", {{0, 1, 2}, {2, 3, 4}, {5, 5, 9}}, {0, 2, 5}},
         }) {
        EXPECT_EQ(tfmx::SongList(Slots(c.Slots)), c.Songs) << c.What;
    }
}

// The subtune is a 1-based index into the song list, and D0 is that song's slot plus one. Subtune
// 1 gives slot 0, so D0 is 1; subtune 3 gives slot 5, so D0 is 6. Zero, negative or past-the-end
// subtunes give 0xFFFFFFFF.
TEST(TfmxSongList, InitTakesTheSlotPlusOneOrMinusOne) {
    const std::vector<int> songs = {0, 2, 5};
    EXPECT_EQ(tfmx::InitSlotValue(songs, 1), 1u);
    EXPECT_EQ(tfmx::InitSlotValue(songs, 3), 6u);
    for (int32_t outside : {0, 4, -1, 1000})
        EXPECT_EQ(tfmx::InitSlotValue(songs, outside), 0xFFFFFFFFu) << outside;
}

// The song counts found in the shared song files must match the counts listed in SharedPairs.
TEST(TfmxSongList, SharedFilesAndShortHeaders) {
    for (const auto& [name, count] : SharedPairs()) {
        const std::string bytes = ReadText(SharedFile("mdat." + name));
        const auto songs = tfmx::SongList(
            tfmx::SlotsFromFile({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
        EXPECT_EQ(int(songs.size()), count) << name;
    }
    // The end words lie beyond a 0x140-byte file: they read as 0, below the start.
    const std::string cut = SongFile({{0, 2, 7}}, "TFMX-SONG ", 0x140);
    EXPECT_TRUE(
        tfmx::SongList(tfmx::SlotsFromFile({reinterpret_cast<const uint8_t*>(cut.data()), cut.size()}))
            .empty());
}

// Each case lists the files in a folder, the song file and the sample file expected, which shows
// the order in which names are tried.
TEST(TfmxSampleFile, NamesTriedInOrder) {
    struct Case {
        const char* What;
        std::vector<const char*> Files;
        const char* Song;
        const char* Samples; // nullptr: none
    };
    for (const Case& c : {
             Case{"mdat prefix", {"mdat.song", "smpl.song"}, "mdat.song", "smpl.song"},
             Case{"mdat prefix tries smpl only", {"mdat.song", "song.smp", "smp.song"}, "mdat.song", nullptr},
             Case{".smpl before .sam", {"song.tfx", "song.sam", "song.smpl"}, "song.tfx", "song.smpl"},
             Case{".smp before .spl", {"song.tfx", "song.spl", "song.smp"}, "song.tfx", "song.smp"},
             Case{"then smpl.tfx", {"song.tfx", "smpl.tfx", "sam.tfx"}, "song.tfx", "smpl.tfx"},
             Case{"sam. last", {"song.tfx", "sam.tfx"}, "song.tfx", "sam.tfx"},
             Case{"the last dot splits",
                  {"my.song.tfx", "my.song.smpl", "my.smpl"},
                  "my.song.tfx",
                  "my.song.smpl"},
             Case{"case as the files have it", {"MDAT.Song", "SMPL.Song"}, "MDAT.Song", "SMPL.Song"},
             Case{"an exact name first", {"mdat.x", "SMPL.x", "smpl.x"}, "mdat.x", "smpl.x"},
             Case{"no dot", {"song", "song.smpl", "smpl.song"}, "song", nullptr},
         }) {
        // A fresh folder for each case keeps one case's files from satisfying another's lookup.
        TempFolder folder;
        for (const char* file : c.Files) folder.Write(file, "x");
        const auto found = tfmx::FindSampleFile(folder.File(c.Song));
        // Comparing through value_or lets a missing result and an expected nullptr meet as the
        // same "(none)" string.
        EXPECT_EQ(found.value_or("(none)"), c.Samples ? folder.File(c.Samples) : "(none)") << c.What;
    }
}

// The directory named song.smpl is passed over, so the lookup goes on to song.sam.
TEST(TfmxSampleFile, OnlyFilesCount) {
    TempFolder folder;
    std::filesystem::create_directory(folder.File("song.smpl"));
    folder.Write("song.sam", "x");
    EXPECT_EQ(tfmx::FindSampleFile(folder.File("song.tfx")).value_or(""), folder.File("song.sam"));
}

// Looks up the song file from its sample file. smpl.c finds nothing because mdat.c holds no song
// tag, so the song file's contents are checked as well as its name.
TEST(TfmxSampleFile, SongFileOfASampleFile) {
    TempFolder folder;
    const std::string song = SongFile({{0, 0, 3}});
    folder.Write("mdat.a", song);
    folder.Write("smpl.a", "x");
    folder.Write("b.tfx", song);
    folder.Write("b.sam", "x");
    folder.Write("mdat.c", "not a song");
    folder.Write("smpl.c", "x");
    EXPECT_EQ(tfmx::FindSongFile(folder.File("smpl.a")).value_or(""), folder.File("mdat.a"));
    EXPECT_EQ(tfmx::FindSongFile(folder.File("b.sam")).value_or(""), folder.File("b.tfx"));
    EXPECT_FALSE(tfmx::FindSongFile(folder.File("smpl.c")));
}

class TfmxPairLoad : public ::testing::Test {
  protected:
    tfmx::PairLoad Load(const std::string& path) {
        // Loads onto the harness machine with the probe, so InitSong later leaves D0, A0 and A1 at
        // 0x300.
        return tfmx::LoadPair(*H.M, path, tfmx_plugin_probe_routine());
    }
    uint32_t Long(uint32_t address) const { return uint32_t(H.Word(address)) << 16 | H.Word(address + 2); }
    // MainRam keeps each 16-bit word's bytes swapped, so byte address a sits at index a ^ 1.
    uint8_t Byte(uint32_t address) const { return H.M->MainRam[address ^ 1]; }

    // The song data lands at 0x1B000, as the 'T' of the tag read back there shows.
    ReplayHarness H{tfmx::LoadAddress, tfmx::DataAddress};
    TempFolder Folder;
};

TEST_F(TfmxPairLoad, PlacesSongSamplesAndRoutine) {
    const std::string song = SongFile({{0, 1, 2}, {2, 3, 4}, {5, 5, 9}}, "TFMX-SONG ", 0x1235);
    const std::string path = Folder.Write("mdat.tune", song);
    Folder.Write("smpl.tune", SampleFile(3000));
    const tfmx::PairLoad pair = Load(path);
    ASSERT_EQ(pair.Result, PluginSuccess);
    EXPECT_EQ(pair.Songs, (std::vector<int>{0, 2, 5}));
    // The samples follow the song file after a 256-byte gap, rounded down to an even address:
    // 0x1B000 + 0x1235 + 0x100 = 0x1C335, which becomes 0x1C334.
    const uint32_t samples = (0x1235 + 0x1B000 + 256) & ~1u;
    EXPECT_EQ(pair.SampleAddress, samples);
    EXPECT_EQ(pair.SampleLength, 3000u);
    EXPECT_EQ(Byte(0x1B000), 'T');
    EXPECT_EQ(Byte(samples + 2999), uint8_t(2999));
    // The slot holds the span from the song data to the end of the samples: 0x1C334 + 3000 -
    // 0x1B000 = 7916.
    EXPECT_EQ(Long(0x10000 + ReplayDataLengthSlot), samples + 3000 - 0x1B000);
    EXPECT_EQ(Long(4), H.M->LoadAddress); // the system area is written
    struct Call {
        int32_t Subtune;
        uint32_t D0;
    };
    // Subtune 3 is slot 5, so D0 is 6; subtune 1 is slot 0, so D0 is 1; subtunes 4 and 0 lie
    // outside the three songs, so D0 is 0xFFFFFFFF.
    for (const Call& call : {Call{3, 6}, Call{1, 1}, Call{4, 0xFFFFFFFF}, Call{0, 0xFFFFFFFF}}) {
        ASSERT_TRUE(tfmx::InitSong(*H.M, pair, call.Subtune));
        EXPECT_EQ(Long(0x300), call.D0) << call.Subtune;
        // A0 points at the song data and A1 at the samples for every call.
        EXPECT_EQ(Long(0x304), 0x1B000u);
        EXPECT_EQ(Long(0x308), samples);
    }
}

// A song file must hold its song table; from there on it loads, the rest of its header read as
// 0 however the samples follow it in RAM.
TEST_F(TfmxPairLoad, ASongFileShorterThanItsSongTableIsRefused) {
    Folder.Write("smpl.short", SampleFile(0x400));
    // A length of 0x17F ends one byte short of the end-word table at 0x140..0x17F; 0x180 just
    // covers it.
    const std::string cut = Folder.Write("mdat.short", SongFile({{0, 2, 7}}, "TFMX-SONG ", 0x17F));
    EXPECT_EQ(Load(cut).Result, PluginInitFailed);
    const std::string table = Folder.Write("mdat.short", SongFile({{0, 2, 7}}, "TFMX-SONG ", 0x180));
    const tfmx::PairLoad pair = Load(table);
    ASSERT_EQ(pair.Result, PluginSuccess);
    EXPECT_EQ(pair.Songs, std::vector<int>{0});
}

TEST_F(TfmxPairLoad, RefusesWhatCannotPlay) {
    Folder.Write("smpl.tune", "x");
    Folder.Write("tune.sam", "x");
    struct Case {
        const char* What;
        std::string Name, Bytes;
        int32_t Result;
    };
    for (const Case& c : {
             // The tag check accepts "tfmx" and "Tfmx" as well as "TFMX". The "no sample file"
             // case fails because mdat.other has no smpl.other beside it.
             Case{"lower-case tag", "mdat.tune", SongFile({}, "tfmx"), PluginSuccess},
             Case{"mixed-case tag", "mdat.tune", SongFile({}, "Tfmx"), PluginSuccess},
             Case{"tag alone", "mdat.tune", "TFMX", PluginInitFailed},
             Case{"other tag", "mdat.tune", SongFile({}, "TFMY-SONG "), PluginInitFailed},
             Case{"empty", "mdat.tune", "", PluginInitFailed},
             Case{"no sample file", "mdat.other", SongFile({}), PluginInitFailed},
             Case{"no dot", "tune", SongFile({}), PluginInitFailed},
         }) {
        EXPECT_EQ(Load(Folder.Write(c.Name, c.Bytes)).Result, c.Result) << c.What;
    }
    // A sample file without a byte in it.
    Folder.Write("smpl.silent", "");
    EXPECT_EQ(Load(Folder.Write("mdat.silent", SongFile({{0, 1, 2}}))).Result, PluginInitFailed);
    // A missing path and a directory both report PluginFileNotFound rather than an init failure.
    EXPECT_EQ(Load(Folder.File("mdat.missing")).Result, PluginFileNotFound);
    std::filesystem::create_directory(Folder.File("mdat.folder"));
    EXPECT_EQ(Load(Folder.File("mdat.folder")).Result, PluginFileNotFound);
}

TEST_F(TfmxPairLoad, NothingReachesTheStack) {
    // Nothing may be written at or above this address: the sample end must stop there, and the
    // byte at end must stay 0.
    const uint32_t end = 0x100000 - ReplayStackReserve;
    // Samples too long for the rest of RAM are cut at the stack reserve.
    const std::string path = Folder.Write("mdat.big", SongFile({{0, 1, 2}}));
    Folder.Write("smpl.big", SampleFile(0x100000));
    tfmx::PairLoad pair = Load(path);
    ASSERT_EQ(pair.Result, PluginSuccess);
    EXPECT_EQ(pair.SampleAddress + pair.SampleLength, end);
    EXPECT_EQ(Byte(end), 0);
    // A song file that leaves no room for a sample byte does not start.
    const uint32_t longest = end - 0x1B000 - 256 - 2;
    const std::string almost = Folder.Write("mdat.big", SongFile({{0, 1, 2}}, "TFMX-SONG ", longest));
    pair = Load(almost);
    ASSERT_EQ(pair.Result, PluginSuccess);
    EXPECT_EQ(pair.SampleLength, 2u);
    // Two more song bytes leave no room for any sample byte. Load(almost) reads this rewritten
    // file because the path is the same.
    Folder.Write("mdat.big", SongFile({{0, 1, 2}}, "TFMX-SONG ", longest + 2));
    EXPECT_EQ(Load(almost).Result, PluginInitFailed);
    Folder.Write("mdat.big", SongFile({{0, 1, 2}}, "TFMX-SONG ", 0x100000));
    EXPECT_EQ(Load(almost).Result, PluginInitFailed);
    // After the refused loads, the first byte of the stack reserve is still untouched.
    EXPECT_EQ(Byte(end), 0);
}

TEST(TfmxPairFuzzTarget, AcceptsSeedInputs) {
    const std::string mdat = ReadText(SharedFile("mdat.Turrican2_loader"));
    const std::string smpl = ReadText(SharedFile("smpl.Turrican2_loader"));
    ASSERT_FALSE(mdat.empty());
    // The seed is the byte 6, then the song file's share of the pair in 256ths, then the song
    // bytes followed by the sample bytes.
    std::string pair = {char(6), char(256 * mdat.size() / (mdat.size() + smpl.size()))};
    pair += mdat + smpl;
    // The empty, two-zero-byte and 600-'T' inputs must also return 0.
    for (const std::string& seed : {pair, std::string(), std::string(2, '\0'), std::string(600, 'T')})
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()), 0);
}

} // namespace
