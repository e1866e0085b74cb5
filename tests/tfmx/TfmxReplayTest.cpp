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

// Damaged song files: cut short, tables pointing anywhere, entries and commands of every kind,
// loops without an end; and sample files missing or cut short. Each plays or ends.
TEST_F(TfmxReplayTest, BrokenFilesPlayOrEndWithoutEmulationErrors) {
    const Bytes mdat = SharedFile("mdat.Turrican2_world_1"), smpl = SharedFile("smpl.Turrican2_world_1");
    ASSERT_FALSE(mdat.empty());
    ASSERT_FALSE(smpl.empty());
    std::vector<std::pair<Bytes, Bytes>> pairs;
    for (size_t length : {size_t(0), size_t(4), size_t(0x1FF), size_t(0x200), size_t(0x400), mdat.size() / 2,
                          mdat.size() - 4})
        pairs.emplace_back(Bytes(mdat.begin(), mdat.begin() + std::ptrdiff_t(length)), smpl);
    for (size_t length : {size_t(0), size_t(3), size_t(0x1000)})
        pairs.emplace_back(mdat, Bytes(smpl.begin(), smpl.begin() + std::ptrdiff_t(length)));
    for (uint32_t field : {0x00Cu, 0x1D0u, 0x1D4u, 0x1D8u})
        for (uint32_t value : {0xFFFFFFF0u, 0x1FFu, 0x10u}) {
            Bytes f = mdat;
            PutLong(f, field, value);
            pairs.emplace_back(f, smpl);
        }
    const uint32_t patterns = Long(mdat, 0x1D4);
    Bytes tables = mdat; // every pattern and macro pointer outside or odd
    for (uint32_t at = patterns; at + 4 <= tables.size(); at += 4) PutLong(tables, at, 0x7FFFFFF0u + at % 7);
    pairs.emplace_back(tables, smpl);
    uint32_t seed = 1;
    for (uint8_t fill : {0x00, 0xF1, 0x05, 0xFF}) {
        Bytes f = mdat; // patterns and macros of one command with its arguments, or noise
        for (uint32_t at = Long(mdat, 0x1D0); at < patterns; ++at) {
            seed = seed * 1103515245u + 12345u;
            f[at] = fill == 0 ? uint8_t(seed >> 16) : (at % 4 == 0 ? fill : uint8_t(seed >> 16) & 0x0F);
        }
        pairs.emplace_back(f, smpl);
    }
    Bytes steps = mdat; // every step a loop back to itself
    for (uint32_t at = Long(mdat, 0x1D0); at < patterns; at += 16)
        PutLong(steps, at, 0xEFFE0001), PutWord(steps, at + 4, uint16_t((at - Long(mdat, 0x1D0)) / 16)),
            PutWord(steps, at + 6, 0);
    pairs.emplace_back(steps, smpl);
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(i);
        for (uint32_t slot : {1u, 2u, 32u}) {
            ASSERT_TRUE(Start(pairs[i].first, pairs[i].second, slot));
            for (int call = 0; call < 300; ++call) ASSERT_TRUE(H.Play()) << "call " << call;
        }
    }
}

// Every track runs a long row of notes for ever and every macro makes the longest synthesised
// wave and jumps back on itself, at the fastest tempo, with four voices and with seven: a play
// call still takes well under the time the player gives it.
TEST_F(TfmxReplayTest, BusiestSongsStayWithinAPlayCall) {
    constexpr uint32_t HalfAPlayCall = 100; // milliseconds
    std::vector<uint32_t> notes;
    for (uint32_t i = 0; i < 63; ++i) notes.push_back(0x1E000000u | i % 2 << 16 | 0xF000u | i % 8 << 8);
    notes.push_back(0xF1000000); // back to the first entry, for ever
    const std::vector<uint32_t> busy = {0x02000004, 0x03000020, 0x11010002, 0x12000001, 0x18000002,
                                        0x0D000010, 0x0C040010, 0x0F010240, 0x22000004, 0x2300FFFF,
                                        0x28010120, 0x26000100, 0x01010000, 0x15010000, 0x06000000};
    const std::vector<uint32_t> called = {0x02000008, 0x03000010, 0x16000000};
    for (bool sevenVoices : {false, true}) {
        SCOPED_TRACE(sevenVoices ? "seven voices" : "four voices");
        Tune t;
        const auto row = Step({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}});
        if (sevenVoices) // at the slowest tempo, with the longest buffer to mix
            t.Steps = {CommandStep(3, 0, 0), CommandStep(2, 0, 32)};
        t.Steps.push_back(row);
        t.Patterns = {notes};
        t.Macros = {busy, called};
        t.Tempo = 0x1FF;
        ASSERT_TRUE(Start(Build(t), SquareSamples()));
        for (int call = 0; call < 20; ++call) {
            ASSERT_TRUE(H.Play(HalfAPlayCall)) << "call " << call;
        }
    }
}

TEST(TfmxReplayFuzzTarget, AcceptsSeedInputs) {
    const Bytes mdat = SharedFile("mdat.Turrican2_loader"), smpl = SharedFile("smpl.Turrican2_loader");
    ASSERT_FALSE(mdat.empty());
    Bytes pair(2 + mdat.size() + smpl.size());
    pair[0] = 1, pair[1] = uint8_t(256 * mdat.size() / (mdat.size() + smpl.size()));
    std::copy(smpl.begin(), smpl.end(), std::copy(mdat.begin(), mdat.end(), pair.begin() + 2));
    for (const Bytes& seed : {pair, Bytes{}, Bytes{0, 0}, Bytes(600, 0x54)})
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
}

} // namespace
