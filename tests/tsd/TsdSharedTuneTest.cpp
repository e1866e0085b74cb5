// The TSD plug-in with our replay routine, playing the shared tune as the player drives it: its
// texts, the Timer A rate behind the seconds, the mutes reaching the routine's voices, a file
// without its tag and damaged copies.
#include "plugins/common/ReplayToolkit.h"
#include "tests/plugins/MachinePluginSession.h"
#include "tests/plugins/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string SharedTune() {
    std::ifstream in(std::string(TIV_TESTDATA) + "/tsd/The_Entrance_slice.tsd", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The root mean square of both channels.
double Rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

class TsdSharedTuneTest : public ::testing::Test, public MachinePluginSession {
  protected:
    void SetUp() override {
        Shared = SharedTune();
        ASSERT_GT(Shared.size(), 68u);
        ASSERT_TRUE(Load(NISTRA_PLUGIN));
        Init();
        Host.TuneLength = 0;
    }
    // Seconds of sound in the player's 50 ms buffers, each second's level.
    std::vector<double> Play(int seconds) {
        std::vector<double> levels;
        for (int s = 0; s < seconds; ++s) {
            std::vector<int16_t> second;
            for (int b = 0; b < 20; ++b) {
                const std::vector<int16_t> block = Render(2205);
                second.insert(second.end(), block.begin(), block.end());
            }
            levels.push_back(Rms(second));
        }
        return levels;
    }

    std::string Shared;
    TempFolder Folder;
};

// The seconds count Timer A calls, 50 to the second: a minute of sound is 60 of them, give or
// take the one under way (Timer A at 50 +- 0.5 Hz).
TEST_F(TsdSharedTuneTest, PlaysWithTimerAAtFiftyHertz) {
    const std::string path = Folder.Write("entrance.tsd", Shared);
    TuneInfo info{};
    ASSERT_EQ(Entries.GetTuneInfo(&info, path.c_str()), PluginSuccess);
    EXPECT_STREQ(info.Title, "The Entrance");
    EXPECT_STREQ(info.Composer, "Tao / Cream");
    ASSERT_EQ(Prepare(path, 1), PluginSuccess);
    EXPECT_STREQ(Tune.Title, "The Entrance");
    EXPECT_STREQ(Tune.Composer, "Tao / Cream");
    const std::vector<double> levels = Play(60);
    EXPECT_EQ(Host.EmulationError, 0);
    EXPECT_GE(Host.ElapsedTime, 59);
    EXPECT_LE(Host.ElapsedTime, 60);
    for (size_t s = 1; s < 10; ++s) EXPECT_GT(levels[s], 300.0) << s;
}

// Muting all three voices silences the routine's mix from the next frames on; unmuting brings
// the sound back.
TEST_F(TsdSharedTuneTest, MutesSilenceTheVoices) {
    ASSERT_EQ(Prepare(Folder.Write("entrance.tsd", Shared), 1), PluginSuccess);
    EXPECT_GT(Play(3)[2], 300.0);
    Host.ChannelMute[0] = Host.ChannelMute[1] = Host.ChannelMute[2] = 1;
    Play(1);
    EXPECT_LT(Play(1)[0], 30.0);
    Host.ChannelMute[0] = Host.ChannelMute[1] = Host.ChannelMute[2] = 0;
    Play(1);
    EXPECT_GT(Play(1)[0], 300.0);
}

// Without its tag the tune is loaded and plays all the same.
TEST_F(TsdSharedTuneTest, MissingTagStillPlays) {
    std::string untagged = Shared;
    untagged[64] = 'X';
    ASSERT_EQ(Prepare(Folder.Write("untagged.tsd", untagged), 1), PluginTagMissing);
    EXPECT_EQ(Host.TuneReady, 1);
    EXPECT_GT(Play(3)[2], 300.0);
}

// Damaged copies (cut short, or with the song data overwritten) start and render without
// harm; the sanitizer build checks that nothing is read outside memory.
TEST_F(TsdSharedTuneTest, DamagedCopiesRender) {
    std::vector<std::string> copies;
    for (size_t length : {size_t(0), size_t(40), size_t(68), size_t(100), size_t(300), Shared.size() / 2})
        copies.push_back(Shared.substr(0, length));
    for (unsigned char fill : {0x00, 0xFF, 0x80}) {
        std::string damaged = Shared;
        std::fill(damaged.begin() + 68, damaged.begin() + std::min<size_t>(damaged.size(), 400), char(fill));
        copies.push_back(damaged);
    }
    for (const std::string& copy : copies) {
        SCOPED_TRACE(copy.size());
        const int32_t result = Prepare(Folder.Write("damaged.tsd", copy), 1);
        EXPECT_TRUE(result == PluginSuccess || result == PluginTagMissing || result == PluginInitFailed)
            << result;
        Play(1);
        Host.EmulationError = 0;
        Host.Playing = 1;
    }
}

TEST(TsdPluginFuzzTarget, AcceptsSeedInputs) {
    const std::string shared = SharedTune();
    std::string cut = shared.substr(0, 200), scrambled = shared;
    for (size_t i = 68; i < scrambled.size(); i += 7) scrambled[i] = char(scrambled[i] * 31 + 5);
    for (const std::string& seed : {shared, cut, scrambled, std::string(), std::string(3, 'M')})
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()), 0);
}

} // namespace
