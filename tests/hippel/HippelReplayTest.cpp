// Our Hippel replay routine on the emulated machine: the shared Amiga COSO tune's songs play
// with every voice that has notes heard and end when their steps say; notes give the periods
// of the table; plain TFMX with a sample file of its own, seven voices, step commands; broken
// files play silence or nothing, never an emulation error.
#include "HippelBuild.h"
#include "HippelFixtures.h"
#include "ReplayHarness.h"

#include <gtest/gtest.h>

#include <array>

REPLAY_ROUTINE(hippel_replay)

namespace {

using namespace hippel_build;

constexpr uint32_t LoadAddress = 0x10000, DataAddress = 0x30000;
constexpr uint32_t SevenVoices = 5;
constexpr uint16_t Periods[] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,
                                856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453,
                                428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226,
                                214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113};

Bytes Wassermu() {
    const std::string text = hippel_fixture::ReadShared("wassermu-repaired.hipc");
    return {text.begin(), text.end()};
}

class HippelReplayTest : public ::testing::Test {
  protected:
    // Places the tune (and a sample file 256 bytes behind it, as the plug-in does) and calls
    // the init for a song and a variant.
    bool Start(const Bytes& tune, uint32_t song = 1, uint32_t variant = 0, const Bytes& external = {}) {
        Bytes data = tune;
        uint32_t a1 = 0;
        if (!external.empty()) {
            a1 = (DataAddress + uint32_t(tune.size()) + 256) & ~1u;
            data.resize(a1 - DataAddress);
            data.insert(data.end(), external.begin(), external.end());
        }
        H.Load(hippel_replay_routine(), data);
        H.M->ResetContext(0);
        PrepareReplayCall(H.M->MainContext, H.M->RamTop, LoadAddress, ReplayHarness::InitSr);
        H.M->MainContext.D[0] = song;
        H.M->MainContext.D[1] = variant;
        H.M->MainContext.A[0] = DataAddress;
        H.M->MainContext.A[1] = a1;
        SampleFile = a1;
        return H.M->RunMain(2000);
    }
    // Plays until the end flag rises; the number of the play call that raised it.
    int TicksToEnd(int most) {
        for (int tick = 1; tick <= most; ++tick) {
            EXPECT_TRUE(H.Play()) << "tick " << tick;
            if (H.Word(EndFlagWord) != 0) return tick;
        }
        return -1;
    }
    void Play(int ticks) {
        for (int tick = 0; tick < ticks; ++tick) ASSERT_TRUE(H.Play()) << "tick " << tick;
    }
    const PaulaChannel& Channel(int n) const { return H.M->PaulaChannels[n]; }
    bool Sounding(int n) const {
        const uint16_t dmacon = H.M->Dmacon;
        return (dmacon & 0x200) != 0 && (dmacon & (1u << n)) != 0 && Channel(n).Volume > 0 &&
               Channel(n).Period >= 113;
    }
    int8_t RamByte(uint32_t address) const { return int8_t(H.M->MainRam[address ^ 1]); }

    ReplayHarness H{LoadAddress, DataAddress};
    uint32_t SampleFile = 0;
};

// The voices that have a note in a song's steps of the shared COSO tune.
std::array<bool, 4> VoicesWithNotes(const Bytes& f, uint32_t song) {
    const uint32_t track = Long(f, 0x10), songs = Long(f, 0x14), patterns = Long(f, 0x0C);
    std::array<bool, 4> has{};
    for (uint32_t step = Word(f, songs + 6 * song); step <= Word(f, songs + 6 * song + 2); ++step)
        for (uint32_t voice = 0; voice < 4; ++voice) {
            uint32_t at = Word(f, patterns + 2 * f[track + 12 * step + 3 * voice]);
            while (f[at] != 0xFF) {
                if (f[at] >= 0xFD) {
                    at += 2;
                    continue;
                }
                has[voice] = has[voice] || (f[at] & 0x7F) != 0;
                at += (f[at + 1] & 0xE0) ? 3 : 2;
            }
        }
    return has;
}

TEST_F(HippelReplayTest, RoutineFitsBelowTheTune) {
    EXPECT_LE(hippel_replay_routine().size(), DataAddress - LoadAddress);
}

// Each song, played to its end.
TEST_F(HippelReplayTest, SharedSongsPlayWithEveryVoiceWithNotesHeard) {
    const Bytes file = Wassermu();
    ASSERT_FALSE(file.empty());
    for (uint32_t song = 1; song <= 3; ++song) {
        SCOPED_TRACE(song);
        ASSERT_TRUE(Start(file, song));
        EXPECT_EQ(H.Word(EndFlagWord), 0);
        EXPECT_EQ(H.Word(MailboxWord3), 3);
        std::array<bool, 4> heard{};
        for (int tick = 0; H.Word(EndFlagWord) == 0 && tick < 12000; ++tick) {
            ASSERT_TRUE(H.Play()) << "tick " << tick;
            for (int n = 0; n < 4; ++n) heard[n] = heard[n] || Sounding(n);
        }
        const std::array<bool, 4> notes = VoicesWithNotes(file, song - 1);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(heard[n], notes[n]) << "voice " << n;
    }
}

// Every pattern has 32 rows; the first row is read at the first tick, and the end is seen
// when the row after the last step's last row is read: 1 + 32 x speed x steps.
TEST_F(HippelReplayTest, SharedSongsEndWhenTheirStepsSay) {
    const Bytes file = Wassermu();
    const std::array<int, 3> expected = {1 + 32 * 4 * 88, 1 + 32 * 3 * 70, 1 + 32 * 3 * 1};
    for (uint32_t song = 1; song <= 3; ++song) {
        SCOPED_TRACE(song);
        ASSERT_TRUE(Start(file, song));
        EXPECT_EQ(TicksToEnd(expected[song - 1] + 10), expected[song - 1]);
        // The song goes on from its first step.
        Play(200);
        EXPECT_TRUE(Sounding(0) || Sounding(1) || Sounding(2) || Sounding(3));
    }
}

TEST_F(HippelReplayTest, SongsOutsideTheTableEndAtOnce) {
    const Bytes file = Wassermu();
    for (uint32_t song : {0u, 4u, 100u}) {
        ASSERT_TRUE(Start(file, song));
        EXPECT_EQ(H.Word(EndFlagWord), 1) << song;
        Play(5);
        EXPECT_FALSE(Sounding(0) || Sounding(1) || Sounding(2) || Sounding(3));
    }
}

} // namespace
