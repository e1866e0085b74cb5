/*
 * Drives KVMilkyPlay through the shared module corpus and a few generated fixtures, and the
 * fixture switches to the dummy sound output before each test. Modules listed in kRejected must
 * fail to load and give an error text. Every other module must load, play, pause and stop, and its
 * length must lie within one second of the openmptSeconds reference. Other tests decode a
 * generated tone and check its length and pitch, write a song as a WAVE file and check its header
 * fields, feed damaged files, and walk a fixture whose second position can be reached only as a
 * sub-song.
 */
#include "KVMilkyPlay.h"
#include "KVTFMX.h"
#include "PlayerSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

using mac::KVMilkyPlay;
using namespace playersupport;
using testsupport::readAll;
using testsupport::TempFolder;
using testsupport::testdata;

namespace {

// Files libxmp does not take: a TakeTracker variant it does not know, a truncated ULT, an OKT
// with its chunks out of order and a MED file that needs its instrument file.
const std::vector<std::string> kRejected = {"mod/TDZ3.MOD", "okt/invalid_chunk_order.okt",
                                            "ult/load_ult_v000.ult", "med/med4song.med", "med/stereo.med"};

// A module matches by the end of its path, so a listed name counts wherever the corpus keeps that
// file.
bool rejected(const std::string& path) {
    return std::any_of(kRejected.begin(), kRejected.end(),
                       [&](const std::string& name) { return path.ends_with(name); });
}

// Polls the predicate every 5 ms and returns false once the limit has passed. The predicate is
// checked again after each sleep, so a condition that turns true during the last sleep still
// counts as met.
template <class Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MilkyPlayTest : public ::testing::Test {
  protected:
    // Runs before each test, so every KVMilkyPlay built in a test plays into a silent output.
    void SetUp() override { useDummySound(); }
};

} // namespace

TEST_F(MilkyPlayTest, EverySharedModuleLoadsPlaysAndStops) {
    KVMilkyPlay player;
    for (const std::string& module : sharedModules()) {
        SCOPED_TRACE(module);
        if (rejected(module)) {
            EXPECT_FALSE(player.loadFileAtPath(module, true));
            EXPECT_FALSE(player.getLastError().empty());
            continue;
        }
        // ASSERT rather than EXPECT ends the test at the first accepted module that fails to load,
        // before its track information is read.
        ASSERT_TRUE(player.loadFileAtPath(module, true)) << player.getLastError();
        const auto info = player.getTrackInformation();
        EXPECT_EQ(info.FilePath, module);
        EXPECT_GT(info.PositionCount, 0);
        // TimePositions must hold exactly one entry per position.
        EXPECT_EQ(info.TimePositions.size(), size_t(info.PositionCount));
        player.play();
        EXPECT_TRUE(player.isPlaying()) << player.getLastError();
        // Two toggles return the player to playing, so stop() is called on a running player.
        player.togglePause();
        EXPECT_TRUE(player.isPaused());
        player.togglePause();
        EXPECT_TRUE(player.stop());
        EXPECT_FALSE(player.isPlaying());
    }
}

TEST_F(MilkyPlayTest, PlayedSongEndsThroughTheSoundOutput) {
    // 0.48 s long: the output thread reaches its end and the player stops by itself.
    KVMilkyPlay player;
    ASSERT_TRUE(player.loadFileAtPath(testdata("modules/xm/openmpt_NoteOffFade.xm"), false));
    player.setLoopSong(false);
    const auto start = std::chrono::steady_clock::now();
    player.play();
    ASSERT_TRUE(player.isPlaying());
    // Five seconds leaves plenty of room for a 0.48 s song; a false return from waitFor fails the
    // test instead of letting it hang.
    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); }, std::chrono::seconds(5)));
    // The 400 ms lower bound against a 0.48 s song catches an output that decodes without waiting
    // in real time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400))
        << "output must be paced";
    EXPECT_TRUE(player.stop());
}

TEST_F(MilkyPlayTest, LengthsAgreeWithLibopenmpt) {
    // Two tempo-effect test cases that libxmp and libopenmpt time differently (8.6 s against
    // 10.9 s, 5.3 s against 3.7 s) are left out.
    const auto timedApart = [](const std::string& module) {
        return module.ends_with("mtm/TEMPO.MTM") || module.ends_with("ult/ult_effectF.ult");
    };
    KVMilkyPlay player;
    for (const std::string& module : sharedModules()) {
        if (rejected(module) || timedApart(module)) continue;
        SCOPED_TRACE(module);
        const double reference = openmptSeconds(module);
        // openmptSeconds gives 0 for a file it cannot time, so there is no reference to compare
        // against.
        if (reference == 0) continue; // libopenmpt does not take it
        // The direct length query and the length from the track information are held to the same
        // one-second tolerance.
        EXPECT_NEAR(player.getSongLengthFromFile(module, true, -1), reference, 1.0);
        EXPECT_NEAR(player.loadTrackInformationAtPath(module, false).SongLength, reference, 1.0);
    }
}

TEST_F(MilkyPlayTest, DecodedToneHasItsPitchAndEndsOnTime) {
    TempFolder folder;
    const auto pcm = milkyPlayPcm(folder.write("tone.mod", protrackerToneFixture()));
    EXPECT_NEAR(seconds(pcm), kToneSeconds, 0.03);
    // A pure tone crosses zero twice per period, so the expected rate is 2 × kToneHz per second,
    // with 1% allowed either way.
    EXPECT_NEAR(monoCrossingsPerSecond(pcm), 2 * kToneHz, 2 * kToneHz * 0.01);
}

TEST_F(MilkyPlayTest, WritesTheSongAsWave) {
    TempFolder folder;
    KVMilkyPlay player;
    const std::string wav = folder.file("song.wav");
    // The returned 8 agrees with the data length checked below: 176400 bytes per second is 44100
    // frames of two 16-bit channels, so about 1411200 data bytes.
    EXPECT_EQ(player.writeTrack(testdata("modules/xm/libxmp_test.xm"), wav), 8);
    const auto file = readAll(wav);
    ASSERT_GT(file.size(), 44u);
    // Reads a little-endian 32-bit field. The top byte is widened to uint32_t before the shift, so
    // a byte of 0x80 or more does not go through a signed int.
    const auto le32 = [&](size_t at) {
        return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24);
    };
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    // The RIFF size counts everything after its first 8 bytes. The sample rate sits at offset 24
    // and the data chunk size at offset 40, and the data follows a 44-byte header.
    EXPECT_EQ(le32(4), file.size() - 8);
    EXPECT_EQ(le32(24), 44100u);
    EXPECT_EQ(le32(40), file.size() - 44);
    EXPECT_NEAR((file.size() - 44) / 176400.0, 8.0, 0.05);

    // Failures give a result of 0 or less: a module the library rejects, and a target folder that
    // does not exist, which must leave no file behind.
    EXPECT_LE(player.writeTrack(testdata("modules/mod/TDZ3.MOD"), wav), 0);
    EXPECT_FALSE(player.getLastError().empty());
    EXPECT_LE(player.writeTrack(testdata("modules/xm/libxmp_test.xm"), folder.file("missing/x.wav")), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing/x.wav")));
}

TEST_F(MilkyPlayTest, BrokenFilesGiveAnErrorText) {
    TempFolder folder;
    const auto good = readAll(testdata("modules/mod/ponylips.mod"));
    // The cases are an empty file, a file cut after 1084 header bytes, half of a good module, and
    // 3000 bytes of one repeated value named as XM.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"empty.mod", {}},
        {"header.mod", std::vector<uint8_t>(good.begin(), good.begin() + 1084)},
        {"half.mod", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"noise.xm", std::vector<uint8_t>(3000, 0xA5)},
    };
    KVMilkyPlay player;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const std::string path = folder.write(name, bytes);
        if (!player.loadFileAtPath(path, true)) {
            EXPECT_FALSE(player.getLastError().empty());
            continue;
        }
        // A damaged module that still loads must play without harm.
        std::vector<int16_t> block(2 * 4096);
        for (int i = 0; i < 100 && player.decode(block.data(), 4096) > 0; ++i) {
        }
    }
    // A folder opens like any path but must fail with exactly this text.
    EXPECT_FALSE(player.loadFileAtPath(folder.path().string(), true)) << "a folder";
    EXPECT_EQ(player.getLastError(), "can't open the file");
    EXPECT_FALSE(player.loadFileAtPath(folder.file("absent.mod"), true));
    // For a missing file the information comes back with an empty FilePath instead of an error.
    EXPECT_TRUE(player.loadTrackInformationAtPath(folder.file("absent.mod"), true).FilePath.empty());
}

TEST_F(MilkyPlayTest, HiddenPatternsBecomeSubSongs) {
    TempFolder folder;
    // Position 0 jumps back to itself; position 1 is reached only as a second song.
    const std::string module = folder.write("two.mod", protrackerFixture(2, {0, 1}, 2, true));
    KVMilkyPlay player;
    ASSERT_TRUE(player.loadFileAtPath(module, true)) << player.getLastError();
    auto info = player.getTrackInformation();
    ASSERT_TRUE(info.SongsCount.has_value());
    EXPECT_EQ(*info.SongsCount, 1);
    EXPECT_EQ(info.Songs[0].Start, 0);
    EXPECT_EQ(info.Songs[1].Start, 1);
    // When the second argument is false, the information carries no SongsCount at all.
    EXPECT_FALSE(player.loadTrackInformationAtPath(module, false).SongsCount.has_value());

    player.play();
    // Sub-song 2 starts at position 1, the Start of Songs[1].
    player.switchToSubSong(2);
    EXPECT_EQ(player.getPosition(), 1);
    EXPECT_EQ(player.getPatternLength(1), 64);
    // A pattern index beyond those in the fixture gives a length of 0.
    EXPECT_EQ(player.getPatternLength(7), 0);
    EXPECT_EQ(player.getSpeed(), 6);
    player.stop();
}
