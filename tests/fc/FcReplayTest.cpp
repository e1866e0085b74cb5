// Our Future Composer replay routine on the emulated machine: the shared tunes play with every
// voice heard and end when their track tables say; notes, vibrato and portamento give the
// periods of the table; broken files play silence or nothing, never an emulation error.
#include "FcFixtures.h"
#include "FcRoutine.h"

#include <gtest/gtest.h>

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace fc_fixture;

constexpr int TicksPerMinute = 3000;

const char* const SharedTunes[] = {"chambers_of_shaolin-test_of_balance-repaired.smod",
                                   "chambers_of_shaolin-test_of_fire-repaired.smod",
                                   "chambers_of_shaolin-test_of_the_stick-repaired.smod",
                                   "chambers_of_shaolin-trapped_in_china-repaired.smod",
                                   "cytax_ice02_keygen.fc14",
                                   "delta_remix.smod",
                                   "dug.fc14"};

// The voices that have a note in the steps the first minute reaches at the tune's speed.
std::array<bool, 4> VoicesWithNotes(const std::vector<uint8_t>& f) {
    const uint32_t steps = f.size() >= 100 && f[0] == 'F' ? 180 : 100;
    const uint32_t count = Long(f, 4) / 13, patterns = Long(f, 8);
    const uint32_t speed = f[steps + 12] != 0 ? f[steps + 12] : 3;
    const uint32_t reached = std::min(count, TicksPerMinute / (32 * speed) + 1);
    std::array<bool, 4> has{};
    for (uint32_t step = 0; step < reached; ++step)
        for (uint32_t voice = 0; voice < 4; ++voice) {
            const uint32_t pattern = patterns + 64 * f[steps + 13 * step + 3 * voice];
            for (uint32_t row = 0; row < 32; ++row)
                has[voice] = has[voice] || (f[pattern + 2 * row] & 0x7F) != 0;
        }
    return has;
}

using FcReplayTest = FcRoutineTest;

TEST_F(FcReplayTest, RoutineFitsBelowTheTune) {
    EXPECT_LE(fc_player_routine().size(), DataAddress - LoadAddress);
}

TEST_F(FcReplayTest, SharedTunesPlayAMinuteWithEveryVoiceWithNotesHeard) {
    for (const char* name : SharedTunes) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = ReadFile(SharedFile(name));
        ASSERT_FALSE(file.empty());
        ASSERT_TRUE(Start(file));
        EXPECT_EQ(H.Word(EndFlagWord), 0);
        std::array<bool, 4> heard{};
        for (int tick = 0; tick < TicksPerMinute; ++tick) {
            ASSERT_TRUE(H.Play()) << "tick " << tick;
            for (int n = 0; n < 4; ++n) heard[n] = heard[n] || Sounding(n);
        }
        const std::array<bool, 4> notes = VoicesWithNotes(file);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(heard[n], notes[n]) << "voice " << n;
    }
}

// The play call that wraps the track table: 1 + 32 rows x speed x steps (every tune keeps its
// first speed: 4 for test_of_balance and cytax, 3 for the others).
TEST_F(FcReplayTest, ReportsTheEndWhenTheTrackTableWraps) {
    const std::array<int, 7> expected = {1 + 32 * 4 * 88,  1 + 32 * 3 * 56, 1 + 32 * 3 * 72, 1 + 32 * 3 * 213,
                                         1 + 32 * 4 * 100, 1 + 32 * 3 * 48, 1 + 32 * 3 * 40};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(SharedTunes[i]);
        ASSERT_TRUE(Start(ReadFile(SharedFile(SharedTunes[i]))));
        int tick = 0;
        while (H.Word(EndFlagWord) == 0 && tick < expected[i] + 10) {
            ASSERT_TRUE(H.Play());
            ++tick;
        }
        EXPECT_NEAR(tick, expected[i], 2);
        // The tune goes on from its first step.
        for (int more = 0; more < 100; ++more) ASSERT_TRUE(H.Play());
        EXPECT_TRUE(Sounding(0) || Sounding(1) || Sounding(2) || Sounding(3));
    }
}

TEST_F(FcReplayTest, NotesGiveThePeriodsOfTheTable) {
    struct Case {
        uint8_t Note;
        int8_t Transpose;
        uint8_t FreqTranspose;
        uint16_t Period;
    };
    // 0x30 + 12 reaches the low octave (3424): a 1.3 tune holds it at 1712.
    for (const Case& c : {Case{0x19, 0, 0x00, 404}, Case{0x0C, 12, 0x00, 428}, Case{0x19, 0, 0x0C, 202},
                          Case{0x19, -1, 0x00, 428}, Case{0x19, 0, 0x85, 1280}, Case{0x30, 0, 0x00, 113},
                          Case{0x30, 12, 0x00, 1712}, Case{0x01, 0, 0x00, 1616}}) {
        SCOPED_TRACE(int(c.Note));
        SmallTune t;
        t.Note = c.Note, t.Transpose = c.Transpose, t.FreqTranspose = c.FreqTranspose;
        ASSERT_TRUE(Start(Build(t)));
        ASSERT_TRUE(H.Play());
        EXPECT_EQ(Channel(0).Period, c.Period);
        EXPECT_EQ(Channel(0).Volume, 64);
        EXPECT_TRUE(Sounding(0));
        EXPECT_FALSE(Sounding(1));
        // Wave 10 of the replay's own table repeats over its 16 words.
        EXPECT_EQ(Channel(0).Length, 16u);
        EXPECT_EQ(Channel(0).Address, Channel(0).Latch);
    }
}

TEST_F(FcReplayTest, PortamentoAndVibratoMoveThePeriod) {
    struct Case {
        SmallTune Tune;
        std::vector<uint16_t> Periods; // ticks 1, 2, ...
    };
    SmallTune up, down, vibrato, low;
    up.Portamento = 0x02;   // period falls 2 a tick
    down.Portamento = 0x23; // rises 3 a tick
    vibrato.Note = 0x48, vibrato.Transpose = 12, vibrato.Vibrato[0] = 1, vibrato.Vibrato[1] = 4; // 856
    low.Vibrato[0] = 1, low.Vibrato[1] = 2, low.Vibrato[2] = 2; // 404, two ticks late, offsets x4
    // The vibrato turns only once it has passed an end: each end is held for two ticks, so a
    // cycle of depth d at speed 1 lasts 4d + 2 ticks.
    for (const Case& c :
         {Case{up, {402, 400, 398}}, Case{down, {407, 410, 413}},
          Case{vibrato, {855, 854, 853, 852, 852, 853, 854, 855, 856, 857, 858, 859, 860, 860, 859}},
          Case{low, {404, 404, 400, 396, 396, 400, 404, 408, 412, 412, 408}}}) {
        ASSERT_TRUE(Start(Build(c.Tune)));
        for (size_t tick = 0; tick < c.Periods.size(); ++tick) {
            ASSERT_TRUE(H.Play());
            EXPECT_EQ(Channel(0).Period, c.Periods[tick]) << "tick " << tick + 1;
        }
    }
}

TEST_F(FcReplayTest, SpeedSetsTheRowTime) {
    for (uint8_t speed : {0, 1, 6}) {
        SmallTune t;
        t.Speed = speed;
        ASSERT_TRUE(Start(Build(t)));
        int tick = 0;
        while (H.Word(EndFlagWord) == 0 && tick < 1000) {
            ASSERT_TRUE(H.Play());
            ++tick;
        }
        EXPECT_EQ(tick, 1 + 32 * (speed == 0 ? 3 : speed)) << "speed " << int(speed);
    }
}

TEST_F(FcReplayTest, BrokenFilesPlaySilenceWithoutEmulationErrors) {
    const std::vector<uint8_t> dug = ReadFile(SharedFile("dug.fc14"));
    ASSERT_FALSE(dug.empty());
    std::vector<std::vector<uint8_t>> files;
    for (size_t length : {size_t(0), size_t(4), size_t(179), size_t(200), size_t(0x1000), dug.size() / 2})
        files.emplace_back(dug.begin(), dug.begin() + std::ptrdiff_t(length));
    for (uint32_t field = 4; field < 40; field += 4) {
        std::vector<uint8_t> f = dug;
        PutLong(f, field, 0xFFFFFFF0u);
        files.push_back(f);
    }
    std::vector<uint8_t> everything = dug; // every pattern, sequence and sample number too large
    for (size_t i = Long(dug, 8); i < dug.size(); ++i) everything[i] = uint8_t(0xE0 + i % 11);
    for (size_t i = 180; i < Long(dug, 8); ++i) everything[i] = 0xFF;
    files.push_back(everything);
    for (const auto& file : files) {
        SCOPED_TRACE(file.size());
        ASSERT_TRUE(Start(file));
        for (int tick = 0; tick < 200; ++tick) ASSERT_TRUE(H.Play());
    }
    // Not a tune at all: nothing plays and the end is there at once.
    ASSERT_TRUE(Start(std::vector<uint8_t>(400, 0x41)));
    EXPECT_EQ(H.Word(EndFlagWord), 1);
}

TEST_F(FcReplayTest, InstrumentBeyondTheTableIsSilent) {
    std::vector<uint8_t> f = Build(SmallTune{});
    f[SmallPatterns + 1] = 5; // instrument 5 of 1
    ASSERT_TRUE(Start(f));
    for (int tick = 0; tick < 10; ++tick) {
        ASSERT_TRUE(H.Play());
        EXPECT_FALSE(Sounding(0));
    }
}

TEST(FcReplayFuzzTarget, AcceptsSeedInputs) {
    const std::vector<uint8_t> dug = ReadFile(SharedFile("dug.fc14"));
    ASSERT_FALSE(dug.empty());
    for (const auto& seed : {dug, Build(SmallTune{}), std::vector<uint8_t>{}, std::vector<uint8_t>(3, 0x46)})
        EXPECT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
}

} // namespace
