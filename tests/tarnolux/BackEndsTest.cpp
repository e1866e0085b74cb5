/*
 * Drives modplayer through its MilkyPlay, BASSMOD, MikMod and TFMX back ends. It covers the
 * library table's rows and choice, loading, playing, pausing and stopping modules, error texts,
 * song lengths and times, spectrum bands, sub-songs, saved preferences and output levels. The
 * fixture builds a player on MikMod's no-sound driver, with dummy sound and the resource folder
 * set before initLibs, and use() picks a back end by its menu name before a load. Sound is taken
 * by decoding straight from a back end or through SDL's disk driver, and libxmp's own render and
 * the converter's WAV files serve as level references.
 */
#include "PlayerSupport.h"
#include "PropertyList.h"
#include "TrackConversion.h"
#include "modplayer.h"

#include <gtest/gtest.h>

#include <mikmod.h>
#include <xmp.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

using namespace playersupport;
using tarnolux::modplayer;
using tarnolux::TrackRecord;
using testsupport::TempFolder;
using testsupport::testdata;

namespace {

class BackEndsTest : public ::testing::Test {
  protected:
    // The dummy sound and TARNOLUX_RESOURCES are both set before initLibs runs.
    BackEndsTest() : player({tarnolux::MikModDriver::NoSound}) {
        useDummySound();
        ::setenv("TARNOLUX_RESOURCES", TARNOLUX_RESOURCES_DIR, 1);
        player.initLibs();
    }

    // Selects the back end's row of the library table.
    void use(const std::string& lib) {
        // The table is filled once, in default order with row 0; a test that registered its own
        // rows keeps them.
        if (player.recordlib.empty()) player.registerAvailableLibs(std::nullopt, 0);
        player.selectLibFromMenu(lib);
        // An ASSERT here ends only use(); the calling test goes on.
        ASSERT_EQ(player.checkedMenuItem, lib);
    }

    std::vector<std::string> rows() const {
        std::vector<std::string> names;
        // The library names of the table's rows, in row order.
        for (const auto& row : player.recordlib) names.push_back(row.libcol);
        return names;
    }

    modplayer player;
};

// Decodes the playing MikMod module until the player stops, as its sound driver would.
std::vector<int16_t> mikmodPcm(modplayer& player) {
    std::vector<int16_t> pcm;
    // 1024 stereo frames per block, two int16 values per frame.
    std::vector<int16_t> block(2 * 1024);
    // Capped at 44100 × 600 / 1024 = 25839 blocks, about ten minutes at 44.1 kHz, but ends once
    // the player is no longer active; each block is appended whole.
    for (int i = 0; i < 44100 * 600 / 1024 && player.isactivemodFile(); ++i) {
        player.mikmodOutput.decode(block.data(), 1024);
        pcm.insert(pcm.end(), block.begin(), block.end());
    }
    return pcm;
}

} // namespace

TEST_F(BackEndsTest, LibraryTableFollowsTheAvailableBackEnds) {
    // All four back ends must be present for the rows below.
    EXPECT_TRUE(player.availableMilkyPlay && player.availableBASSMOD && player.availableMikMod &&
                player.availableTFMX);

    struct Case {
        std::optional<std::vector<std::string>> stored;
        std::vector<std::string> rows;
    };
    // Rows the stored order leaves out come first, in default order, then the stored names in
    // stored order: {"TFMX", "Mikmod"} leaves MilkyPlay and BASSMOD ahead; the menu keeps the
    // default order and the first row is checked.
    const Case cases[] = {
        {std::nullopt, {"MilkyPlay", "BASSMOD", "Mikmod", "TFMX"}},
        {std::vector<std::string>{"TFMX", "Mikmod"}, {"MilkyPlay", "BASSMOD", "TFMX", "Mikmod"}},
        {std::vector<std::string>{"Mikmod", "MilkyPlay", "TFMX"}, {"BASSMOD", "Mikmod", "MilkyPlay", "TFMX"}},
    };
    for (const Case& c : cases) {
        // Cleared each round so registration starts from an empty table.
        player.recordlib.clear();
        player.registerAvailableLibs(c.stored, std::nullopt);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(player.menuControl, (std::vector<std::string>{"MilkyPlay", "BASSMOD", "Mikmod", "TFMX"}));
        EXPECT_EQ(player.checkedMenuItem, c.rows.front());
    }

    player.recordlib.clear();
    // Row 2 of the default order is Mikmod, which becomes active with its version text.
    player.registerAvailableLibs(std::nullopt, 2);
    EXPECT_EQ(player.activeLIB, tarnolux::MikModLib);
    EXPECT_TRUE(player.libInfo.starts_with("MikMod (3.")) << player.libInfo;
    // Index 7 lies past the four rows: no row is selected and the active library stays.
    player.registerAvailableLibs(std::nullopt, 7);
    EXPECT_FALSE(player.selectedLibRow.has_value());
    EXPECT_EQ(player.activeLIB, tarnolux::MikModLib) << "an index past the rows changes nothing";
    player.selectLibFromMenu("BASSMOD");
    // Checking a menu item alone does not switch libraries; setActiveLib switches it and its info
    // text.
    player.setActiveLib();
    EXPECT_EQ(player.activeLIB, tarnolux::BASSMODLib);
    EXPECT_EQ(player.libInfo.rfind("BASSMOD ", 0), 0u);
}

TEST_F(BackEndsTest, EverySharedModulePlaysAndStopsThroughEachBackEndThatTakesIt) {
    struct Lib {
        const char* name;
        const char* errorPrefix;
        size_t refused; // shared modules the library does not take
    };
    // Each library's expected refusal count over sharedModules().
    for (const Lib& lib :
         {Lib{"MilkyPlay", "(MilkyPlay) Error : \"", 5}, Lib{"BASSMOD", "(BASSMOD) Error : \"", 5},
          Lib{"Mikmod", "(MIKMOD) Error : \"", 11}}) {
        use(lib.name);
        size_t refused = 0;
        for (const std::string& module : sharedModules()) {
            SCOPED_TRACE(std::string(lib.name) + " " + module);
            if (!player.loadmodFile(module, recordFor(module))) {
                ++refused;
                // Error text: the library's prefix, the message in quotes, a blank line, then the
                // file path in quotes.
                EXPECT_TRUE(player.lastErrorString.starts_with(lib.errorPrefix)) << player.lastErrorString;
                EXPECT_TRUE(player.lastErrorString.ends_with("\n\nFile : \"" + module + "\""));
                continue;
            }
            player.playmodFile();
            // On failure the message shown is MilkyPlay's last error, whichever library plays.
            EXPECT_TRUE(player.isactivemodFile()) << player.milkyplay->getLastError();
            EXPECT_FALSE(player.ispausedmodFile());
            player.togglepausemodFile();
            EXPECT_TRUE(player.ispausedmodFile());
            player.togglepausemodFile();
            // Right after play and a pause round trip, the song position reads 1.
            EXPECT_EQ(player.getSngPosition(), 1);
            EXPECT_TRUE(player.stopmodFile());
            EXPECT_FALSE(player.isactivemodFile());
        }
        // Checked after all modules, so a module moving between taken and refused shows up here.
        EXPECT_EQ(refused, lib.refused) << lib.name;
    }
}

TEST_F(BackEndsTest, ToneHasItsPitchAndEndsOnTime) {
    TempFolder folder;
    const std::string tone = folder.write("tone.mod", protrackerToneFixture());
    // libmikmod, driven by decoding through its no-sound driver.
    use("Mikmod");
    ASSERT_TRUE(player.loadmodFile(tone, recordFor(tone))) << player.lastErrorString;
    player.playmodFile();
    // Decoded until the player stops, so the length covers the whole song.
    const auto mikmod = mikmodPcm(player);
    EXPECT_TRUE(player.stopmodFile());
    // BASSMOD decodes through its decoding device.
    for (const auto& pcm : {mikmod, openmptPcm(tone)}) {
        EXPECT_NEAR(seconds(pcm), kToneSeconds, 0.05);
        // A tone of f Hz crosses zero 2f times a second; 1 % tolerance on that, and the length
        // within 50 ms of kToneSeconds.
        EXPECT_NEAR(monoCrossingsPerSecond(pcm), 2 * kToneHz, 2 * kToneHz * 0.01);
    }
}

TEST_F(BackEndsTest, AutomaticChoiceTakesTheFirstWillingBackEndAndKeepsTheLastError) {
    // With the stored order Mikmod, BASSMOD, MilkyPlay the rows become TFMX, Mikmod, BASSMOD,
    // MilkyPlay, starting at row 0.
    player.registerAvailableLibs(std::vector<std::string>{"Mikmod", "BASSMOD", "MilkyPlay"}, 0);
    const std::string fairlight = testdata("modules/mod/fairli.mod"); // libmikmod refuses its samples
    // TFMX, missing from the stored rows, comes first and refuses the module.
    ASSERT_TRUE(player.loadmodFileChoosingLib(fairlight, recordFor(fairlight), true));
    // TFMX at row 0 and Mikmod at row 1 refuse; BASSMOD at row 2 takes the module and becomes
    // active.
    EXPECT_EQ(player.selectedLibRow, 2u);
    EXPECT_EQ(player.activeLIB, tarnolux::BASSMODLib);
    EXPECT_EQ(player.modfileInfo.PlayingMusicLib, player.libInfo);

    TempFolder folder;
    const std::string noise = folder.write("noise.mod", std::vector<uint8_t>(4000, 0x5A));
    // 4000 equal bytes: every row refuses, and the error kept is MilkyPlay's, the last row tried.
    EXPECT_FALSE(player.loadmodFileChoosingLib(noise, recordFor(noise), true));
    EXPECT_TRUE(player.lastErrorString.starts_with("(MilkyPlay) Error : ")) << player.lastErrorString;

    player.registerAvailableLibs(std::nullopt, 1); // Mikmod alone, no automatic choice
    // With false only row 1 is tried: the load fails with Mikmod's error and the row stays
    // selected.
    EXPECT_FALSE(player.loadmodFileChoosingLib(fairlight, recordFor(fairlight), false));
    EXPECT_EQ(player.selectedLibRow, 1u);
    EXPECT_TRUE(player.lastErrorString.starts_with("(MIKMOD) Error : ")) << player.lastErrorString;
    std::string shown;
    player.showError = [&](const std::string& text) { shown = text; };
    // shown is bound by reference, so the comparison reads it after getLastError has handed its
    // text to showError; both must be the same text.
    EXPECT_EQ(player.getLastError(), shown);
}

TEST_F(BackEndsTest, LoadDescribesTheModule) {
    const std::string module = testdata("modules/xm/libxmp_test.xm");
    TrackRecord object = recordFor(module);
    // The test expects the record's "3" back as TrackCount and its 8 × 176400 bytes (176400 bytes
    // being one second of 16-bit stereo at 44100 Hz) back as 8 s, "0:08", once playing.
    object.tbcol4 = "3";
    object.tbcol_length = 8 * 176400;
    for (const char* lib : {"MilkyPlay", "BASSMOD", "Mikmod"}) {
        SCOPED_TRACE(lib);
        use(lib);
        ASSERT_TRUE(player.loadmodFile(module, object)) << player.lastErrorString;
        const auto& info = player.modfileInfo;
        EXPECT_EQ(info.Filename, "libxmp_test");
        EXPECT_EQ(info.FilenameExt, "libxmp_test.xm");
        EXPECT_EQ(info.Fullpath, module);
        EXPECT_EQ(info.TrackCount, 3);
        // ModType and Trackname must match what modInfoReader reads from the file itself.
        EXPECT_EQ(info.ModType, player.modInfoReader.loadModTypFromFile(module));
        EXPECT_EQ(info.Trackname, player.modInfoReader.loadModTrackNameFromFile(module));
        EXPECT_EQ(info.PlayingMusicLib, player.libInfo);
        EXPECT_GT(info.PositionCount, 0);
        // The position slider's maximum equals the position count.
        EXPECT_EQ(player.positionMax, info.PositionCount);
        player.playmodFile();
        // Checked after play, when the length is filled in.
        EXPECT_EQ(info.TotalTime, 8);
        EXPECT_EQ(info.TrackLength, "0:08");
        EXPECT_EQ(info.NumberOfChannels, std::string(lib) == "Mikmod" ? 4 : 0); // the file's channel count
        EXPECT_TRUE(player.stopmodFile());
    }
}

TEST_F(BackEndsTest, BassmodErrorTexts) {
    use("BASSMOD");
    TempFolder folder;
    const std::string missing = folder.file("missing.mod");
    EXPECT_FALSE(player.loadmodFile(missing, recordFor(missing)));
    EXPECT_EQ(player.lastErrorString,
              "(BASSMOD) Error : \"can't open the file\"\n\nFile : \"" + missing + "\"");
    EXPECT_EQ(modplayer::getBassModeErrorString(38), "the channel is a \"decoding channel\"");
    EXPECT_EQ(modplayer::getBassModeErrorString(41), "unsupported file format");
    // A code with no text of its own gives this fixed text.
    EXPECT_EQ(modplayer::getBassModeErrorString(4), "Unkown");
}

TEST_F(BackEndsTest, LengthEstimateFromTempoSpeedAndRows) {
    // 64 positions of one 64-row pattern at speed 6, 125 BPM: 491.52 s played.
    TempFolder folder;
    const std::string module =
        folder.write("long.mod", protrackerFixture(64, std::vector<int>(64, 0), 1, false));
    use("Mikmod");
    ASSERT_TRUE(player.loadmodFile(module, recordFor(module))) << player.lastErrorString;
    // Speed 6 is the factor in the estimate below.
    ASSERT_EQ(player.getModSpeed(), 6);
    player.getSngLength(2); // the estimate: 1000 x 6 x 4096 / 50 ms, counted in 1/1024 s
    // The estimate gives TotalTime 481, shown as 8:01, 8 × 60 + 1.
    EXPECT_EQ(player.modfileInfo.TotalTime, 481);
    EXPECT_EQ(player.modfileInfo.TrackLength, "8:01");
    // Each bad BPM also clears the earlier estimate: 481 goes back to 0.
    for (int bpm : {2, 0}) {
        player.modfileInfo.BPM = bpm; // no divisor: no estimate
        player.getSngLength(2);
        EXPECT_EQ(player.modfileInfo.TrackLength, player.notAvailable);
        EXPECT_EQ(player.modfileInfo.TotalTime, 0);
    }
    player.modfileInfo.BPM = 125;
    // The measured 491.52 s comes out as 491, the fraction cut.
    player.getSngLength(1); // measured by BASSMOD
    EXPECT_EQ(player.modfileInfo.TotalTime, 491);
    player.getSngLength(2); // and kept
    EXPECT_EQ(player.modfileInfo.TotalTime, 491);
    EXPECT_TRUE(player.stopmodFile());
}

TEST_F(BackEndsTest, SpectrumBandsStayWithinTheArray) {
    struct Case {
        unsigned long frequency, mixfreq;
        int steps;
        size_t band;
    };
    // Each case gives frequency, mixing rate, step count and expected band: 5511 and 5512 Hz
    // straddle the first band edge at 8 steps, while a frequency above the mixing rate and step
    // counts of zero or less give band 0.
    for (const Case& c :
         {Case{22050, 44100, 8, 4}, Case{44101, 44100, 8, 0}, Case{44100, 44100, 8, 8},
          Case{5511, 44100, 8, 0}, Case{5512, 44100, 8, 1}, Case{30000, 44100, 0, 0},
          Case{30000, 44100, -5, 0}, Case{44100, 44100, 100000, 1000}, Case{100, 22000, 5000, 4}}) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz, " + std::to_string(c.steps) + " steps");
        EXPECT_EQ(tarnolux::frequencyBand(c.frequency, c.mixfreq, c.steps), c.band);
    }
    // A live module with an absurd step count writes within the array.
    use("Mikmod");
    const std::string module = testdata("modules/mod/ponylips.mod");
    ASSERT_TRUE(player.loadmodFile(module, recordFor(module)));
    player.playmodFile();
    // One decoded block gives the spectrum something to read.
    std::vector<int16_t> block(2 * 4096);
    player.mikmodOutput.decode(block.data(), 4096);
    player.spectrumVisible = true;
    for (int steps : {0, 1, 16, 1000000}) {
        player.freqSteps = steps;
        // Every step count, 0 and a million included, must still yield an array.
        EXPECT_NE(player.getFreqArray(), nullptr);
    }
    // The sample table plays a sample over the module; rows past the samples do nothing.
    for (int row : {0, 30, 31, 5000, -1}) player.playSample(row);
    player.mikmodOutput.decode(block.data(), 4096);
    EXPECT_TRUE(player.stopmodFile());
}

TEST_F(BackEndsTest, TrackNameGoesToTheRecordOfTheSameFullPath) {
    TempFolder folder;
    const auto bytes = testsupport::readAll(testdata("modules/mod/ponylips.mod"));
    // The same name and bytes in two folders: only the full path tells the two records apart.
    const std::string first = folder.write("a/same.mod", bytes);
    const std::string second = folder.write("b/same.mod", bytes);
    player.main_record = {recordFor(first), recordFor(second)};
    // record starts as a copy of main_record and must match it again after the load.
    player.record = player.main_record;
    int saved = 0;
    // Counts each time the playlist is reported changed.
    player.playlistChanged = [&] { ++saved; };
    use("MilkyPlay");
    ASSERT_TRUE(player.loadmodFile(second, recordFor(second)));
    // The first record, same name in another folder, keeps its empty track name.
    EXPECT_EQ(player.main_record[0].tbcol2, "");
    EXPECT_FALSE(player.main_record[1].tbcol2.empty());
    EXPECT_EQ(player.record, player.main_record);
    EXPECT_EQ(saved, 1);
    ASSERT_TRUE(player.loadmodFile(second, recordFor(second)));
    EXPECT_EQ(saved, 1) << "a record with a track name stays as it is";
    player.stopmodFile();
}

TEST_F(BackEndsTest, SubSongsOfTheMilkyPlayBackEnd) {
    TempFolder folder;
    const std::string two = folder.write("two.mod", protrackerFixture(2, {0, 1}, 2, true));
    const std::string one = folder.write("one.mod", protrackerToneFixture());
    use("MilkyPlay");
    ASSERT_TRUE(player.loadmodFile(two, recordFor(two)));
    EXPECT_EQ(player.subsong_record.size(), 2u);
    // The second row's number is text with a leading space.
    EXPECT_EQ(player.subsong_record[1].Number, " 2");
    EXPECT_EQ(player.textNumberSubSongs, "2 tracks");
    EXPECT_TRUE(player.subsongWindowVisible);
    player.playmodFile();
    player.switchSubSong(1);
    EXPECT_EQ(player.modfileInfo.CurrentSubSong, 1);
    // Switching to sub-song 1 puts the position at 2.
    EXPECT_EQ(player.getSngPosition(), 2);
    // Its time starts again, and goes on as the sound output takes it.
    EXPECT_LT(player.getSngTime(), 1024);
    // Waits up to 5 s (500 × 10 ms) for a second of song time to pass.
    for (int i = 0; i < 500 && player.getSngTime() < 1024; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(player.getSngTime(), 1024);
    EXPECT_GE(player.modfileInfo.RunningTime, 1);
    player.stopmodFile();

    ASSERT_TRUE(player.loadmodFile(one, recordFor(one)));
    EXPECT_EQ(player.subsong_record.size(), 1u);
    EXPECT_FALSE(player.subsongWindowVisible);
    EXPECT_EQ(player.modfileInfo.TotalTime, 8); // 7.68 s
    player.settings.milkyplayScanSubSongs = false;
    ASSERT_TRUE(player.loadmodFile(two, recordFor(two)));
    // With scanning off, no sub-song rows are made and the count stays unset.
    EXPECT_TRUE(player.subsong_record.empty());
    EXPECT_FALSE(player.modfileInfo.TotalSubSongs.has_value());
}

TEST_F(BackEndsTest, SoundReachesTheOutputDevice) {
    // SDL's disk driver writes what the device plays to a file, without pacing.
    TempFolder folder;
    const std::string tone = folder.write("tone.mod", protrackerToneFixture());
    const std::string played = folder.file("played.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    for (const char* lib : {"MilkyPlay", "BASSMOD"}) {
        SCOPED_TRACE(lib);
        use(lib);
        ASSERT_TRUE(player.loadmodFile(tone, recordFor(tone)));
        player.playmodFile();
        // Waits up to 10 s (2000 × 5 ms) for the song to end.
        for (int i = 0; i < 2000 && player.isactivemodFile(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(player.isactivemodFile()) << "the song ends by itself";
        EXPECT_TRUE(player.stopmodFile());

        const auto bytes = testsupport::readAll(played);
        std::vector<int16_t> pcm(bytes.size() / 2);
        // The disk file is read as interleaved 16-bit samples in host order.
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
        // The device plays silence around the song while it is open.
        const auto loud = [](int16_t s) { return std::abs(s) > 256; };
        // The reverse search finds the last loud sample; base() points one past it, so everything
        // after it is cut.
        pcm.erase(std::find_if(pcm.rbegin(), pcm.rend(), loud).base(), pcm.end());
        // Cut up to the first loud sample, rounded down to an even index so left and right stay
        // paired: a first loud sample at 1001 cuts 1000.
        pcm.erase(pcm.begin(),
                  pcm.begin() + (std::find_if(pcm.begin(), pcm.end(), loud) - pcm.begin()) / 2 * 2);
        // An odd leftover sample is dropped so only whole frames remain.
        pcm.resize(pcm.size() & ~size_t(1));
        EXPECT_NEAR(seconds(pcm), kToneSeconds, 0.1);
        EXPECT_NEAR(monoCrossingsPerSecond(pcm), 2 * kToneHz, 2 * kToneHz * 0.01);
    }
    useDummySound();
}

TEST(MikModPump, SongPlaysToItsEndThroughTheSystemDriver) {
    // With a sound output (PulseAudio or ALSA) the tone plays its 7.68 s through the pump.
    // Without one, libmikmod has no driver to play on and the load says so (NoSoundDeviceTest).
    modplayer player({tarnolux::MikModDriver::System});
    player.initLibs();
    player.registerAvailableLibs(std::nullopt, 0);
    player.selectLibFromMenu("Mikmod");
    TempFolder folder;
    const std::string tone = folder.write("tone.mod", protrackerToneFixture());
    const bool loaded = player.loadmodFile(tone, {});
    // Without a sound output the load fails with this text and the test is skipped, not failed.
    if (!loaded && player.lastErrorString.find("Could not initialize sound") != std::string::npos)
        GTEST_SKIP() << "no sound output here: " << player.lastErrorString;
    ASSERT_TRUE(loaded) << player.lastErrorString;
    player.playmodFile();
    // The pump runs while the song plays and stops with stopmodFile.
    EXPECT_TRUE(player.mikmodOutput.pumping());
    // Waits up to 15 s (1500 × 10 ms).
    for (int i = 0; i < 1500 && player.isactivemodFile(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(player.isactivemodFile()) << "the song ends by itself";
    // Within 30/1024 s of the tone's length.
    EXPECT_NEAR(player.getSngTime(), kToneSeconds * 1024, 30) << "song time in 1/1024 s";
    EXPECT_TRUE(player.stopmodFile());
    EXPECT_FALSE(player.mikmodOutput.pumping());
}

TEST_F(BackEndsTest, MusicPreferencesRoundTripThroughTheUserDefaults) {
    mac::PropertyList defaults;
    // Four settings of different libraries are moved off their defaults before saving.
    player.settings.mikmodReverbSetting = 7.5f;
    player.settings.bassmodPanSep = 80;
    player.settings.tfmxSetCheckLooping = true;
    player.settings.milkyplayPlaytype = 3;
    player.saveMusicPreferences(defaults);
    const auto keys = defaults.keys();
    // All 33 keys are written; in the order keys() gives, the MikMod reverb comes first,
    // milkyplayPlaytype at index 15 and the TFMX looping key last.
    ASSERT_EQ(keys.size(), 33u);
    EXPECT_EQ(keys.front(), "mikmodReverbSetting");
    EXPECT_EQ(keys[15], "milkyplayPlaytype");
    EXPECT_EQ(keys.back(), "tfmxSetCheckLooping");

    modplayer restored({tarnolux::MikModDriver::NoSound});
    restored.loadMusicPreferences(defaults);
    EXPECT_EQ(restored.settings.mikmodReverbSetting, 7.5f);
    EXPECT_EQ(restored.settings.bassmodPanSep, 80);
    EXPECT_TRUE(restored.settings.tfmxSetCheckLooping);
    // Loading ends with the play type's own effect options.
    EXPECT_TRUE(restored.settings.milkyplay8xxEffect && restored.settings.milkyplayE8xEffect);
    EXPECT_FALSE(restored.settings.milkyplay3Octaveslimit);

    // Missing keys, or keys of another kind, leave their controls alone.
    mac::PropertyList partial;
    partial.setBool("bassmodSurround", true);
    partial.setString("bassmodAmplify", "loud");
    modplayer fresh({tarnolux::MikModDriver::NoSound});
    fresh.loadMusicPreferences(partial);
    EXPECT_TRUE(fresh.settings.bassmodSurround);
    EXPECT_EQ(fresh.settings.bassmodAmplify, tarnolux::MusicSettings{}.bassmodAmplify);
    // GetBassmodFlags turns the resulting settings, surround on, into this flag word.
    EXPECT_EQ(fresh.GetBassmodFlags(), 0x2100u | 0x2 | 0x800 | 0x200);
}

// A TFMX pair through the controller: its songs become sub-song rows, the position slider runs
// over the first song's seconds (QuikSilva song 1 ends before play call 4609, 882 frames each)
// once they are found.
TEST_F(BackEndsTest, TfmxPairLoadsPlaysAndStops) {
    use("TFMX");
    const std::string song = testdata("tfmx/mdat.QuikSilva_ingame");
    ASSERT_TRUE(player.loadmodFile(song, recordFor(song))) << player.lastErrorString;
    EXPECT_EQ(player.subsong_record.size(), 3u);
    EXPECT_EQ(player.modfileInfo.PositionCount, 3);
    EXPECT_EQ(player.textNumberSubSongs, "3 tracks");
    // ceil(4608 × 882 / 44100): adding 44099 before dividing rounds up, so 4064256 / 44100 = 92.16
    // gives 93.
    const int seconds = (4608 * 882 + 44099) / 44100;
    // The length is found in the background; takeFoundLength moves it into the player, polled
    // every 10 ms for up to 60 s.
    for (int i = 0; i < 6000 && player.positionMax != seconds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        player.takeFoundLength();
    }
    EXPECT_EQ(player.positionMax, seconds);
    EXPECT_EQ(player.modfileInfo.TotalTime, seconds);
    // The first song's row gets the same length.
    EXPECT_EQ(player.subsong_record.at(0).Length, seconds);
    player.playmodFile();
    EXPECT_TRUE(player.isactivemodFile());
    EXPECT_TRUE(player.stopmodFile());
    EXPECT_FALSE(player.isactivemodFile());
}

// The level of a stereo stream, and how many of its samples sit at full scale.
struct Level {
    // Root mean square over all samples, both channels together.
    double rms = 0;
    // Samples at exactly 32767 or -32768.
    size_t fullScale = 0;
    // Largest magnitude, kept as int so 32768 fits.
    int peak = 0;
};

Level levelOf(const int16_t* samples, size_t count) {
    Level level;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
        if (samples[i] == 32767 || samples[i] == -32768) ++level.fullScale;
        level.peak = std::max(level.peak, std::abs(int(samples[i])));
    }
    // An empty stream gives rms 0 instead of dividing by zero.
    level.rms = count ? std::sqrt(sum / double(count)) : 0;
    return level;
}

// libxmp's own render of a module at its defaults, once through.
std::vector<int16_t> libxmpPcm(const std::string& module) {
    std::vector<int16_t> pcm;
    xmp_context xmp = xmp_create_context();
    // A failed load or start leaves pcm empty; the context is freed on every path.
    if (xmp_load_module(xmp, module.c_str()) == 0) {
        // 44100 Hz with format flags 0, libxmp's default 16-bit stereo.
        if (xmp_start_player(xmp, 44100, 0) == 0) {
            xmp_frame_info frame;
            while (xmp_play_frame(xmp) == 0) {
                xmp_get_frame_info(xmp, &frame);
                // Stops at the first loop back, so the render covers the song once.
                if (frame.loop_count > 0) break;
                const auto* tick = static_cast<const int16_t*>(frame.buffer);
                // buffer_size counts bytes, halved for int16 samples.
                pcm.insert(pcm.end(), tick, tick + frame.buffer_size / 2);
            }
            xmp_end_player(xmp);
        }
        xmp_release_module(xmp);
    }
    xmp_free_context(xmp);
    return pcm;
}

// The samples of a 16-bit WAV file written by the converter (44-byte header).
std::vector<int16_t> wavePcm(const std::string& path) {
    const std::vector<uint8_t> file = testsupport::readAll(path);
    // Files of 44 bytes or fewer give no samples; an odd last byte is dropped.
    std::vector<int16_t> pcm(file.size() > 44 ? (file.size() - 44) / 2 : 0);
    if (!pcm.empty()) std::memcpy(pcm.data(), file.data() + 44, pcm.size() * 2);
    return pcm;
}

TEST_F(BackEndsTest, ConvertedAndPlayedModulesKeepTheLibrarysLevel) {
    // Full-scale Amiga modules that the library plays at (Monday) or over (the others) the edge.
    TempFolder folder;
    use("MilkyPlay");
    for (const char* name : {"mod/Monday.mod", "669/sonic_boom.669", "okt/OKT.Yes-PartII.okt"}) {
        SCOPED_TRACE(name);
        const std::string module = testdata(std::string("modules/") + name);
        const std::vector<int16_t> reference = libxmpPcm(module);
        ASSERT_FALSE(reference.empty());
        const Level library = levelOf(reference.data(), reference.size());

        tarnolux::ConvertSettings settings;
        settings.convertOutput = folder.path().string();
        settings.convertOverwriteFile = true;
        std::atomic<bool> stop{false};
        // The converter writes the WAV into folder, overwriting; the stop flag stays false and the
        // progress callback ignores its text.
        const tarnolux::ConversionReport report = tarnolux::convertTracks(
            {recordFor(module)}, settings, stop, [](const std::string&) {}, "");
        ASSERT_EQ(report.written.size(), 1u);
        const std::vector<int16_t> converted = wavePcm(report.written[0]);

        ASSERT_TRUE(player.loadmodFile(module, recordFor(module)));
        player.setSngVolume(100); // the volume slider at its top
        std::vector<int16_t> played;
        std::vector<int16_t> block(2 * 4096);
        // decode returns the frames written, 0 at the end; only 2 × frames samples of the last
        // block are kept.
        while (const size_t frames = player.milkyplay->decode(block.data(), 4096))
            played.insert(played.end(), block.begin(), block.begin() + long(2 * frames));

        for (const auto& [what, pcm] :
             {std::pair{"converted", &converted}, std::pair{"played", &std::as_const(played)}}) {
            SCOPED_TRACE(what);
            const Level level = levelOf(pcm->data(), pcm->size());
            // 20 log10 of the RMS ratio is the difference in dB; ±0.1 dB allows a ratio of about
            // 0.989 to 1.0116.
            EXPECT_NEAR(20 * std::log10(level.rms / library.rms), 0.0, 0.1) << "dB from the library's level";
            EXPECT_LE(level.peak, library.peak);
            // Full-scale samples may exceed the library's by 1 % plus 16: with 1000 there, up to
            // 1026.
            EXPECT_LE(level.fullScale, library.fullScale + library.fullScale / 100 + 16)
                << "the library has " << library.fullScale;
        }
    }
}

TEST_F(BackEndsTest, MilkyPlayPlaysAtTheLevelOfTheConvertedFileWithoutClipping) {
    const std::string module = testdata("modules/mod/ponylips.mod");
    TempFolder folder;
    const std::string wav = folder.file("ponylips.wav");
    ASSERT_GT(player.milkyplay->writeTrack(module, wav), 100);
    const std::vector<uint8_t> file = testsupport::readAll(wav);
    ASSERT_GT(file.size(), 44u);
    // The samples after the 44-byte WAV header, as wavePcm takes them.
    std::vector<int16_t> converted((file.size() - 44) / 2);
    std::memcpy(converted.data(), file.data() + 44, converted.size() * 2);

    use("MilkyPlay");
    ASSERT_TRUE(player.loadmodFile(module, recordFor(module)));
    player.setSngVolume(100); // the volume slider at its top, as it starts
    std::vector<int16_t> played;
    std::vector<int16_t> block(2 * 4096);
    while (const size_t frames = player.milkyplay->decode(block.data(), 4096))
        played.insert(played.end(), block.begin(), block.begin() + long(2 * frames));

    const Level fromFile = levelOf(converted.data(), converted.size());
    const Level fromPlayer = levelOf(played.data(), played.size());
    ASSERT_GT(fromFile.rms, 500);
    // Within 2 % of the converted file's RMS, and neither clips.
    EXPECT_NEAR(fromPlayer.rms / fromFile.rms, 1.0, 0.02);
    EXPECT_EQ(fromPlayer.fullScale, 0u);
    EXPECT_EQ(fromFile.fullScale, 0u);

    // Half the volume is half the amplitude.
    ASSERT_TRUE(player.loadmodFile(module, recordFor(module)));
    // The reload starts at the beginning again, so this first block lines up with the first 4096
    // frames of the full-volume run.
    player.setSngVolume(50);
    const size_t frames = player.milkyplay->decode(block.data(), 4096);
    // A full block, not the song's end.
    ASSERT_EQ(frames, 4096u);
    const Level half = levelOf(block.data(), 2 * frames);
    // The same 4096 frames at volume 100.
    const Level same = levelOf(played.data(), 2 * frames);
    EXPECT_NEAR(half.rms / same.rms, 0.5, 0.02);
}

TEST_F(BackEndsTest, TheMeasuredLengthStaysWhileTheSongPlaysOn) {
    const std::string module = testdata("modules/mod/ponylips.mod");
    for (const char* lib : {"MilkyPlay", "BASSMOD"}) {
        SCOPED_TRACE(lib);
        use(lib);
        ASSERT_TRUE(player.loadmodFile(module, recordFor(module)));
        // Mode 1 has the library measure the length.
        player.getSngLength(1);
        // What the library measured (2:05), give or take the rounding of a second.
        const std::string measured = player.modfileInfo.TrackLength;
        EXPECT_NEAR(double(player.modfileInfo.TotalTime), 125, 1);
        // Well into the song, where its speed has changed, the tick asks again.
        if (player.activeLIB == tarnolux::MilkyPlayLib) {
            std::vector<int16_t> block(2 * 4096);
            // Decodes 85 s of frames (85 × 44100 in 4096-frame blocks) straight from MilkyPlay.
            for (int frames = 0; frames < 85 * 44100; frames += 4096)
                player.milkyplay->decode(block.data(), 4096);
        }
        // Each round stands for one tick of the timer; every fifth asks for the estimate again,
        // which must not replace the measured length.
        for (int second = 1; second <= 85; ++second) {
            player.getSngTime();
            if (second % 5 == 0) player.getSngLength(2);
        }
        EXPECT_EQ(player.modfileInfo.TrackLength, measured);
        EXPECT_NEAR(double(player.modfileInfo.TotalTime), 125, 1);
        // Asking for the time does not move it on: nothing of the song went to the sound output.
        EXPECT_EQ(player.elapsedSngTime(), 0);
        EXPECT_EQ(player.modfileInfo.RunningTime, 0);
        player.stopmodFile();
    }
}
