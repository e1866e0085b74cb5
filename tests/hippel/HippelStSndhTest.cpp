// Our ST replay against the tunes' own replays in SNDH files, run on the emulated ST: after each
// play call, the YM tone period of every channel whose tone the original lets through is
// compared with the period our Paula channel plays the square at (converted back to YM units).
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
    int EndTick; // the play call that wraps the song
};

// Jinks: 768 rows of voice A at speed 3 (song 1), 64 rows (song 2); Bomber: 512 rows at speed 2.
const Comparison Comparisons[] = {
    {"Jinks_Sid_ST.coso", "plain/Mad_Max__Jinks_Sid.sndh", 1, 2305},
    {"Jinks_Sid_ST.coso", "plain/Mad_Max__Jinks_Sid.sndh", 2, 193},
    {"Bomber_STe_with_samples.coso", "ice/Mad_Max__Bomber_STe.ice.sndh", 1, 1025}};

TEST(HippelStSndh, TonesFollowTheOriginalReplayTickByTick) {
    for (const Comparison& c : Comparisons) {
        SCOPED_TRACE(std::string(c.Coso) + " " + std::to_string(c.Subtune));
        StRoutine ours;
        SndhReplay theirs;
        ASSERT_TRUE(ours.Start(c.Coso, uint32_t(c.Subtune)));
        ASSERT_TRUE(theirs.Start(c.Sndh, c.Subtune));
        int same = 0, differ = 0, onlyOurs = 0, onlyTheirs = 0;
        for (int tick = 1; tick <= c.EndTick + 300; ++tick) {
            ASSERT_TRUE(ours.Play());
            ASSERT_TRUE(theirs.Play());
            const Tones a = ours.AllTones(), b = theirs.AllTones();
            for (int n = 0; n < 3; ++n) {
                if (a[n] && b[n]) (a[n] == b[n] ? same : differ) += 1;
                onlyOurs += a[n] && !b[n];
                onlyTheirs += !a[n] && b[n];
            }
        }
        // Every tone of the original, at its tick, on every channel that plays one.
        EXPECT_GT(same, c.EndTick / 2);
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(onlyOurs, 0);
        EXPECT_EQ(onlyTheirs, 0);
    }
}

} // namespace
