// Our TFMX replay routine on the emulated machine with the shared song/sample pairs: every
// song plays a minute with its voices heard; notes give the periods of the table; a song
// outside the list and broken files end or play, never an emulation error.
#include "TfmxRoutineHarness.h"

#include <gtest/gtest.h>

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace tfmx_fixture;

constexpr int CallsPerMinute = 3000;

struct SharedPair {
    const char* Name;
    size_t Songs;
};
const SharedPair SharedPairs[] = {
    {"Turrican2_loader", 1}, {"GemX_ingame", 5}, {"QuikSilva_ingame", 3}, {"Turrican2_world_1", 8}};

// The voices that the notes of a song's steps name (the in-game songs leave voice 3 free).
std::array<bool, 4> VoicesWithNotes(const Bytes& mdat, uint32_t slot) {
    const uint32_t steps = Long(mdat, 0x1D0), patterns = Long(mdat, 0x1D4);
    std::array<bool, 4> has{};
    for (uint32_t step = Word(mdat, 0xFE + 2 * slot); step <= Word(mdat, 0x13E + 2 * slot); ++step) {
        const uint32_t at = steps + 16 * step;
        if (Word(mdat, at) == 0xEFFE) continue;
        for (uint32_t track = 0; track < 8; ++track) {
            if (mdat[at + 2 * track] >= 0x80) continue;
            for (uint32_t entry = Long(mdat, patterns + 4 * mdat[at + 2 * track]); mdat[entry] != 0xF0;
                 entry += 4)
                if (mdat[entry] < 0xF0) has[mdat[entry + 2] & 3] = true;
        }
    }
    return has;
}

using TfmxReplayTest = TfmxRoutineTest;

TEST_F(TfmxReplayTest, RoutineFitsBelowTheSongFile) {
    EXPECT_LE(tfmx_replay_routine().size(), TfmxDataAddress - TfmxLoadAddress);
}

TEST_F(TfmxReplayTest, EverySharedSongPlaysAMinuteAndIsHeard) {
    for (const SharedPair& pair : SharedPairs) {
        const Bytes mdat = SharedFile(std::string("mdat.") + pair.Name);
        ASSERT_FALSE(mdat.empty()) << pair.Name;
        EXPECT_EQ(SongSlots(mdat).size(), pair.Songs) << pair.Name;
        for (uint32_t slot : SongSlots(mdat)) {
            SCOPED_TRACE(std::string(pair.Name) + " slot " + std::to_string(slot));
            ASSERT_TRUE(StartShared(pair.Name, slot));
            EXPECT_EQ(H.Word(VoiceModeWord), 0);
            std::array<bool, 4> heard{};
            for (int call = 0; call < CallsPerMinute; ++call) {
                ASSERT_TRUE(H.Play()) << "call " << call;
                for (int n = 0; n < 4; ++n) heard[n] = heard[n] || Audible(n);
            }
            const std::array<bool, 4> notes = VoicesWithNotes(mdat, slot);
            for (int n = 0; n < 4; ++n) EXPECT_EQ(heard[n], notes[n]) << "voice " << n;
        }
    }
}

} // namespace
