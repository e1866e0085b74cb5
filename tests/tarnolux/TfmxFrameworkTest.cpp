// The TFMX player framework on our TFMX replay: the shared pairs load from either file, give
// their songs, sound and stop where the routine reports the end (GemX song 5 before play call
// 71, world 1 song 6 before call 128: 882 frames a call).
#include "KVTFMX.h"
#include "TestSupport.h"
#include "TfmxMachineReplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using mac::KVTFMX;
using testsupport::readAll;
using testsupport::TempFolder;
using testsupport::testdata;

namespace {

struct Pair {
    const char* Name;
    int Songs;
};
const Pair kPairs[] = {
    {"Turrican2_loader", 1}, {"Turrican2_world_1", 8}, {"GemX_ingame", 5}, {"QuikSilva_ingame", 3}};

std::string song(const std::string& name) {
    return testdata("tfmx/mdat." + name);
}

// Renders a song to its end (at most limit frames); the frames and their summed magnitude.
std::pair<size_t, int64_t> renderToEnd(mac::TfmxReplay& replay, size_t limit) {
    std::vector<int16_t> block(2 * 4096);
    size_t frames = 0;
    int64_t energy = 0;
    for (size_t got = 4096; got == 4096 && frames < limit;) {
        got = replay.render(block.data(), 4096);
        frames += got;
        for (size_t i = 0; i < 2 * got; ++i) energy += std::abs(int32_t(block[i]));
    }
    return {frames, energy};
}

// The playing song's length once it is found (the load does not wait for it), within a minute.
int foundLength(const KVTFMX& player, int expected) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (player.getSongLength() != expected && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return player.getSongLength();
}

TEST(TfmxFramework, IsAvailable) {
    EXPECT_NE(KVTFMX::init(), nullptr);
    EXPECT_EQ(KVTFMX::initError(), "");
}

TEST(TfmxFramework, SharedPairsLoadFromEitherFile) {
    auto player = KVTFMX::init();
    ASSERT_NE(player, nullptr);
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.Name);
        for (const std::string& path : {song(pair.Name), testdata(std::string("tfmx/smpl.") + pair.Name)}) {
            ASSERT_TRUE(player->loadFileAtPath(path)) << player->getLastError();
            const KVTFMX::TrackInformation info = player->getTrackInformation();
            EXPECT_EQ(info.SongsCount, pair.Songs);
            EXPECT_EQ(int(info.Songs.size()), pair.Songs);
            EXPECT_EQ(info.FilePath, path);
            EXPECT_FALSE(info.Trackname.empty());
            EXPECT_EQ(player->getCurrentSong(), 1);
        }
    }
}

TEST(TfmxFramework, SongsSoundAndEndWhereTheRoutineSays) {
    struct Case {
        const char* Name;
        int Song;
        size_t Frames; // 0: plays on past the limit
    };
    for (const Case& c : {Case{"GemX_ingame", 5, 70 * 882}, Case{"Turrican2_world_1", 6, 127 * 882},
                          Case{"GemX_ingame", 6, 0 * 882}, Case{"QuikSilva_ingame", 1, 0}}) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Song));
        auto replay = mac::makeTfmxReplay();
        std::string error;
        ASSERT_TRUE(replay->load(song(c.Name), error)) << error;
        replay->setOutput(true, true, false);
        replay->startSong(c.Song);
        const size_t limit = 10 * 44100;
        const auto [frames, energy] = renderToEnd(*replay, limit);
        if (c.Frames == 0 && c.Song == 1) {
            EXPECT_GE(frames, limit);
        } else {
            EXPECT_EQ(frames, c.Frames);
        }
        if (frames > 0) {
            EXPECT_GT(energy, int64_t(frames) * 2 * 50);
        }
        EXPECT_EQ(replay->position(), int(frames / 44100));
        EXPECT_EQ(replay->positions(),
                  c.Song == 1 ? int((1152 * 4 * 882 + 44099) / 44100) : int((frames + 44099) / 44100));
    }
}

TEST(TfmxFramework, MonoAndLoop) {
    auto replay = mac::makeTfmxReplay();
    std::string error;
    ASSERT_TRUE(replay->load(song("GemX_ingame"), error)) << error;
    replay->setOutput(false, true, true);
    replay->startSong(5);
    std::vector<int16_t> block(2 * 44100 * 3);
    EXPECT_EQ(replay->render(block.data(), 44100 * 3), 44100u * 3) << "a looping song plays on";
    int64_t energy = 0;
    for (size_t i = 0; i < block.size(); i += 2) {
        ASSERT_EQ(block[i], block[i + 1]);
        energy += std::abs(int32_t(block[i]));
    }
    EXPECT_GT(energy, 44100 * 3 * 50);
}

// Played through the output, a song tells whether it gave sound: with its samples cleared it
// plays as long, in silence. At volume 0 it still did.
TEST(TfmxFramework, PlaysThroughTheOutputAndStops) {
    TempFolder folder;
    std::vector<uint8_t> cleared(readAll(testdata("tfmx/smpl.GemX_ingame")).size(), 0);
    folder.write("smpl.silent", cleared);
    const struct {
        std::string path;
        int volume;
        bool sounded;
    } cases[] = {
        {song("GemX_ingame"), 100, true},
        {song("GemX_ingame"), 0, true},
        {folder.write("mdat.silent", readAll(song("GemX_ingame"))), 100, false},
    };
    auto player = KVTFMX::init();
    ASSERT_NE(player, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " at volume " + std::to_string(c.volume));
        ASSERT_TRUE(player->loadFileAtPath(c.path));
        player->switchToTFMXSong(5);
        EXPECT_EQ(player->getCurrentSong(), 5);
        EXPECT_EQ(foundLength(*player, 2), 2);
        EXPECT_EQ(player->getSongSeconds(), 2) << "it ends by itself";
        player->setVolume(c.volume);
        player->play();
        EXPECT_TRUE(player->isPlaying()) << player->getLastError();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (player->isPlaying() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(player->isPlaying()) << "the song ends by itself";
        EXPECT_EQ(player->getCurrentPositionInSong(), 1);
        // 70 play calls of 882 frames, in 1/1024 s.
        EXPECT_EQ(player->getElapsedTime(), 70 * 882 * 1024 / 44100);
        EXPECT_EQ(player->hasSounded(), c.sounded);
        EXPECT_TRUE(player->stop());
        EXPECT_FALSE(player->hasSounded()) << "stopped, the song starts again";
    }
}

// A song's length is found by rendering it through, which takes seconds for a long one: a load
// does not wait for it, nor for a search still under way for the file before; each length
// follows, as a replay of its own measures it.
TEST(TfmxFramework, SongLengthsFollowTheLoad) {
    auto player = KVTFMX::init();
    ASSERT_NE(player, nullptr);
    std::atomic<int> found{0};
    player->setLengthNote([&] { ++found; });
    const std::string longSong = song("Turrican2_intro_and_title");
    ASSERT_TRUE(player->loadFileAtPath(longSong)) << player->getLastError();
    const auto loading = std::chrono::steady_clock::now();
    ASSERT_TRUE(player->loadFileAtPath(song("GemX_ingame"))) << player->getLastError();
    EXPECT_LT(std::chrono::steady_clock::now() - loading, std::chrono::seconds(1));
    player->switchToTFMXSong(5);
    EXPECT_EQ(foundLength(*player, 2), 2);
    EXPECT_EQ(player->getSongSeconds(), 2) << "it ends by itself";

    // Another file's information gives its songs at once; their lengths follow, each with a note.
    std::atomic<int> informed{0};
    player->setInformationNote([&](const std::string& path) { informed += path == longSong; });
    const KVTFMX::TrackInformation asked = player->loadInformationAtPath(longSong);
    ASSERT_GT(asked.SongsCount, 1);
    for (const auto& [number, asSoonAsAsked] : asked.Songs) EXPECT_EQ(asSoonAsAsked.Length, 0) << number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (informed < asked.SongsCount && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(informed, asked.SongsCount);
    EXPECT_EQ(player->knownSongsAtPath(longSong).at(1).Length, 429);
    const KVTFMX::TrackInformation measured = player->readInformationAtPath(longSong);
    EXPECT_EQ(measured.Songs.at(1).Length, 429);
    EXPECT_EQ(player->getSongSeconds(), 2) << "the playing song's own stays";

    ASSERT_TRUE(player->loadFileAtPath(longSong)) << player->getLastError();
    const int before = found;
    EXPECT_EQ(foundLength(*player, measured.Songs.at(1).Length), 429);
    EXPECT_EQ(player->getSongSeconds(), 429);
    EXPECT_GT(found, before);
    // The other songs follow, for the sub-song rows.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    KVTFMX::TrackInformation shown = player->getTrackInformation();
    while (shown.Songs != measured.Songs && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        shown = player->getTrackInformation();
    }
    for (const auto& [number, length] : measured.Songs) {
        SCOPED_TRACE(number);
        EXPECT_EQ(shown.Songs.at(number).Length, length.Length);
        EXPECT_EQ(shown.Songs.at(number).End, length.End);
    }
    EXPECT_EQ(shown.TrackLength, "429");
}

TEST(TfmxFramework, WritesASongAsWave) {
    auto player = KVTFMX::init();
    ASSERT_NE(player, nullptr);
    TempFolder folder;
    const std::string wav = folder.file("song.wav");
    EXPECT_EQ(player->writeTrack(song("GemX_ingame"), wav, 5), 1);
    EXPECT_EQ(std::filesystem::file_size(wav), 44u + 70 * 882 * 4);
}

TEST(TfmxFramework, RefusesWhatIsNoPair) {
    auto player = KVTFMX::init();
    ASSERT_NE(player, nullptr);
    TempFolder folder;
    const std::string alone = folder.write("mdat.alone", readAll(song("GemX_ingame")));
    const std::string samples = folder.write("smpl.orphan", {1, 2, 3});
    for (const std::string& path : {alone, samples, folder.file("missing")}) {
        EXPECT_FALSE(player->loadFileAtPath(path)) << path;
        EXPECT_FALSE(player->getLastError().empty());
        EXPECT_TRUE(player->loadInformationAtPath(path).FilePath.empty());
    }
    EXPECT_EQ(player->writeTrack(alone, folder.file("x.wav"), 1), 0);
}

} // namespace
