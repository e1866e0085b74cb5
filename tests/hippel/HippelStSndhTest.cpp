// Our ST replay against the tunes' own replays in SNDH files, run on the emulated ST: after each
// play call, the YM tone period of every channel whose tone the original lets through is
// compared with the period our Paula channel plays the square at (converted back to YM units),
// the noise period of channels playing noise alone with our noise loop's period, and (where the
// SNDH file leaves them alone) the chip's levels with our Paula volumes.
// Both replays start their subtune at once, and both wrap the song at the same tick, so the
// comparison runs over the whole song and a while into its second time.
#include "HippelStRoutine.h"

#include "machine/EmuMachine.h"
#include "plugins/common/ReplayToolkit.h"
#include "plugins/sndh/SndhLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

extern const unsigned char sndh_dosound_data[];
extern const unsigned sndh_dosound_size;

namespace hippel_st {

Tones YmTones(const uint8_t* r) {
    Tones tones{};
    for (int c = 0; c < 3; ++c)
        tones[c] = !(r[7] & (1 << c)) ? uint16_t((r[2 * c + 1] & 0x0F) << 8 | r[2 * c]) : 0;
    return tones;
}

} // namespace hippel_st

namespace {

using namespace hippel_st;

class SndhReplay {
  public:
    bool Start(const std::string& file, int32_t subtune) {
        TuneInfo info{};
        const auto path = std::filesystem::path(TIV_TESTDATA) / "sndh" / file;
        return sndh::LoadTune(*H.M, info, path.string(), subtune,
                              std::span(sndh_dosound_data, sndh_dosound_size))
            .Initialised;
    }
    bool Play() {
        PrepareReplayCall(H.M->MainContext, H.M->RamTop, sndh::TuneLoadAddress + 8, 0x2300);
        return H.M->RunMain(200);
    }
    Tones AllTones() const { return YmTones(H.M->YmRegisters); }

    ReplayHarness H{sndh::TuneLoadAddress, sndh::TuneDataAddress};
};

struct Comparison {
    const char* Coso;
    const char* Sndh;
    int Subtune;
    int EndTick;        // the play call that wraps the song
    bool CompareLevels; // Jinks' SNDH file changes the levels from timers of its own (SID voice)
};

// Jinks: 768 rows of voice A at speed 3 (song 1), 64 rows (song 2); Bomber: 512 rows at speed 2.
const Comparison Comparisons[] = {
    {"Jinks_Sid_ST.coso", "plain/Mad_Max__Jinks_Sid.sndh", 1, 2305, false},
    {"Jinks_Sid_ST.coso", "plain/Mad_Max__Jinks_Sid.sndh", 2, 193, false},
    {"Bomber_STe_with_samples.coso", "ice/Mad_Max__Bomber_STe.ice.sndh", 1, 1025, true}};

// The chip's levels as our Paula volumes (3 dB a step).
constexpr uint8_t LevelVolume[16] = {0, 1, 1, 1, 1, 2, 3, 4, 6, 8, 11, 16, 23, 32, 45, 64};

TEST(HippelStSndh, TonesFollowTheOriginalReplayTickByTick) {
    int noises = 0;
    for (const Comparison& c : Comparisons) {
        SCOPED_TRACE(std::string(c.Coso) + " " + std::to_string(c.Subtune));
        StRoutine ours;
        SndhReplay theirs;
        ASSERT_TRUE(ours.Start(c.Coso, uint32_t(c.Subtune)));
        ASSERT_TRUE(theirs.Start(c.Sndh, c.Subtune));
        int same = 0, differ = 0, onlyOurs = 0, onlyTheirs = 0, levelsDiffer = 0, noisesDiffer = 0;
        for (int tick = 1; tick <= c.EndTick + 300; ++tick) {
            ASSERT_TRUE(ours.Play());
            ASSERT_TRUE(theirs.Play());
            const Tones a = ours.AllTones(), b = theirs.AllTones();
            for (int n = 0; n < 3; ++n) {
                if (a[n] && b[n]) (a[n] == b[n] ? same : differ) += 1;
                onlyOurs += a[n] && !b[n];
                onlyTheirs += !a[n] && b[n];
                // A tone of period 0 is far above hearing: ours is silent there.
                const uint8_t* r = theirs.H.M->YmRegisters;
                const bool inaudible = !(r[7] & (1 << n)) && r[2 * n] == 0 && (r[2 * n + 1] & 0x0F) == 0;
                const int volume = ours.Sounding(n) ? ours.Channel(n).Volume : 0;
                if ((r[7] & (9 << n)) == (1 << n)) {
                    // Noise alone: our noise loop, one sample per step of the chip's noise period.
                    const uint32_t period = r[6] & 0x1F ? r[6] & 0x1F : 1;
                    ++noises;
                    noisesDiffer +=
                        ours.Channel(n).Length != 2048 || ours.Channel(n).Period != (227 * period + 4) / 8;
                }
                if (c.CompareLevels && !inaudible)
                    levelsDiffer += (r[8 + n] & 0x10) || LevelVolume[r[8 + n] & 0x0F] != volume;
            }
        }
        // Every tone of the original, at its tick, on every channel that plays one.
        EXPECT_GT(same, c.EndTick / 2);
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(onlyOurs, 0);
        EXPECT_EQ(onlyTheirs, 0);
        EXPECT_EQ(levelsDiffer, 0);
        EXPECT_EQ(noisesDiffer, 0);
    }
    EXPECT_GT(noises, 1000);
}

} // namespace
