// The sequence commands of our Future Composer replay routine on small built tunes: volume
// slides, pitch bends, wave changes without a restart, sample packs, the pattern break of 1.4
// tunes and 1.4's half-speed portamento, each against the ticks and values the format gives.
#include "FcFixtures.h"
#include "FcRoutine.h"

#include <gtest/gtest.h>

namespace {

using namespace fc_fixture;

using Bytes = std::vector<uint8_t>;

// Wave data of n words whose bytes all differ from those of other waves.
Bytes Wave(uint8_t fill, size_t words) {
    return Bytes(2 * words, fill);
}

// Voice 1 plays note $19 (period 404) with instrument 0: the given frequency sequence and
// volume program (after a header of envelope speed 1, no vibrato). 1.4 tunes carry waves 10
// (16 words) and 11 (8 words).
TuneParts OneNote(bool fc14, Bytes freq, Bytes volume = {0x40, 0xE1}) {
    TuneParts t;
    t.Fc14 = fc14;
    t.Steps = {Step()};
    t.Patterns = {{0x19, 0x00}, {}};
    t.Freq = {std::move(freq)};
    Bytes vol = {0x01, 0x00, 0x00, 0x00, 0x00};
    vol.insert(vol.end(), volume.begin(), volume.end());
    t.Vol = {vol};
    if (fc14) t.Waves = {Wave(0x11, 16), Wave(0x22, 8)};
    return t;
}

class FcCommandsTest : public FcRoutineTest {
  protected:
    // The volumes, or periods, of voice 1 at ticks 1, 2, ...
    std::vector<int> Trace(const std::vector<uint8_t>& file, size_t ticks, bool periods) {
        std::vector<int> values;
        if (!Start(file)) return values;
        for (size_t tick = 0; tick < ticks && H.Play(); ++tick)
            values.push_back(periods ? int(Channel(0).Period) : int(Channel(0).Volume));
        return values;
    }
    // The 68000 address of a file offset.
    static uint32_t At(uint32_t offset) { return DataAddress + offset; }
    uint16_t WordAt(uint32_t address) const {
        return uint16_t(H.M->MainRam[address ^ 1] << 8 | H.M->MainRam[(address + 1) ^ 1]);
    }
};

// $EA speed time: the slide acts at once and then every other tick, stops at 0 and 64, and
// the program goes on when it has ended.
TEST_F(FcCommandsTest, VolumeSlideMovesEveryOtherTick) {
    struct Case {
        Bytes Program;
        std::vector<int> Volumes;
    };
    for (const Case& c : {Case{{0x20, 0xEA, 0x04, 0x03, 0xE1}, {32, 36, 36, 40, 40, 44, 44, 44}},
                          Case{{0x0A, 0xEA, 0xFC, 0x10, 0x30, 0xE1}, {10, 6, 6, 2, 2, 0, 48, 48}},
                          Case{{0x3C, 0xEA, 0x03, 0x08, 0xE1}, {60, 63, 63, 64, 64, 64}},
                          Case{{0x20, 0xEA, 0x04, 0x00, 0x10, 0xE1}, {32, 32, 16, 16}}}) {
        SCOPED_TRACE(testing::PrintToString(c.Program));
        for (bool fc14 : {false, true})
            EXPECT_EQ(
                Trace(Assemble(OneNote(fc14, {0xE2, 0x0A, 0x00, 0xE1}, c.Program)), c.Volumes.size(), false),
                c.Volumes);
    }
}

// $EA speed time in the frequency sequence bends the pitch on every other tick, in both versions.
TEST_F(FcCommandsTest, PitchBendMovesThePeriodEveryOtherTick) {
    struct Case {
        Bytes Freq;
        std::vector<int> Periods;
    };
    for (const Case& c :
         {Case{{0xE2, 0x0A, 0xEA, 0x02, 0x03, 0x00, 0xE1}, {402, 402, 400, 400, 398, 398, 398}},
          Case{{0xE2, 0x0A, 0xEA, 0xFE, 0x02, 0x00, 0xE1}, {406, 406, 408, 408, 408}},
          // the transpose byte after the bend is taken in the same tick
          Case{{0xE2, 0x0A, 0xEA, 0x01, 0x01, 0x0C, 0xE1}, {201, 201, 201}}}) {
        SCOPED_TRACE(testing::PrintToString(c.Freq));
        for (bool fc14 : {false, true})
            EXPECT_EQ(Trace(Assemble(OneNote(fc14, c.Freq)), c.Periods.size(), true), c.Periods);
    }
}

// 1.3 moves the portamento every tick (see the replay tests), 1.4 every other tick.
TEST_F(FcCommandsTest, PortamentoOfVersion14RunsAtHalfSpeed) {
    struct Case {
        uint8_t Speed;
        std::vector<int> Periods;
    };
    for (const Case& c : {Case{0x02, {402, 402, 400, 400, 398}}, Case{0x23, {407, 407, 410, 410, 413}}}) {
        TuneParts t = OneNote(true, {0xE2, 0x0A, 0x00, 0xE1});
        t.Patterns[0] = {0x19, 0x80, 0x00, c.Speed};
        EXPECT_EQ(Trace(Assemble(t), c.Periods.size(), true), c.Periods) << int(c.Speed);
    }
}

// $E4 wave: the next loop plays the new wave; the running one is not restarted. Without a
// running sample it does nothing.
TEST_F(FcCommandsTest, WaveChangeTakesEffectAtTheNextLoop) {
    const Bytes file = Assemble(OneNote(true, {0xE2, 0x0A, 0x00, 0xE4, 0x0B, 0x00, 0xE1}));
    const uint32_t wave10 = At(Long(file, 36)), wave11 = wave10 + 32;
    ASSERT_TRUE(Start(file));
    ASSERT_TRUE(H.Play());
    EXPECT_EQ(Channel(0).Address, wave10);
    EXPECT_EQ(Channel(0).Latch, wave10);
    EXPECT_EQ(Channel(0).Length, 16u);
    ASSERT_TRUE(H.Play());
    EXPECT_TRUE(Sounding(0));
    EXPECT_EQ(Channel(0).Address, wave10);
    EXPECT_EQ(Channel(0).CurrentLength, 16u);
    EXPECT_EQ(Channel(0).Latch, wave11);
    EXPECT_EQ(Channel(0).Length, 8u);

    ASSERT_TRUE(Start(Assemble(OneNote(true, {0xE4, 0x0B, 0x00, 0xE1}))));
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(H.Play());
        EXPECT_FALSE(Sounding(0));
        EXPECT_EQ(Channel(0).Latch, 0u);
    }
}

// $E2 with a sample: the attack is the whole sample, then the repeat the sample table gives is
// latched, where the table puts it: a 1.4 one-shot repeats the zero word behind its sample
// (loop start = twice the length), a repeat running past the end of the file is cut there.
TEST_F(FcCommandsTest, SampleRepeatIsWhereTheTableSaysAfterTheAttack) {
    struct Case {
        bool Fc14;
        uint16_t LoopBytes, LoopWords;
        uint32_t Repeat, RepeatWords; // bytes from the sample's start, words
    };
    for (const Case& c : {Case{true, 8, 1, 8, 1}, Case{false, 0, 1, 0, 1}, Case{true, 2, 2, 2, 2},
                          Case{false, 4, 100, 4, 2}, Case{true, 6, 100, 6, 2}}) {
        SCOPED_TRACE(testing::Message() << c.Fc14 << " loop " << c.LoopBytes << "+" << c.LoopWords);
        TuneParts t = OneNote(c.Fc14, {0xE2, 0x00, 0x00, 0xE1});
        t.Samples = {{{0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77}, c.LoopBytes, c.LoopWords}};
        t.Waves.clear(); // the sample ends the file
        const Bytes file = Assemble(t);
        const uint32_t start = At(Long(file, 32));
        ASSERT_TRUE(Start(file));
        ASSERT_TRUE(H.Play());
        EXPECT_TRUE(Sounding(0));
        EXPECT_EQ(Channel(0).Address, start);
        EXPECT_EQ(Channel(0).CurrentLength, 4u);
        EXPECT_EQ(Channel(0).Latch, start + c.Repeat);
        EXPECT_EQ(Channel(0).Length, c.RepeatWords);
        // The zero word behind a 1.4 sample repeats silence.
        if (c.Fc14 && c.Repeat == 8) {
            EXPECT_EQ(WordAt(Channel(0).Latch), 0);
        }
    }
}

// $E9 slot sub-sample: a sub-sample of a 1.4 pack, started like $E2; anything else plays silence.
TEST_F(FcCommandsTest, SamplePackPlaysItsSubSample) {
    // Slot 0: "SSMP", 20 info blocks, then sub-sample 0 (8 words, one-shot) and sub-sample 1
    // (12 words from byte 16, looping over 4 words from its byte 8). Slot 1: a plain sample.
    Bytes pack = {'S', 'S', 'M', 'P'};
    pack.resize(4 + 320, 0);
    const uint8_t info0[] = {0, 0, 0, 0, 0, 8, 0, 0, 0, 1};
    const uint8_t info1[] = {0, 0, 0, 16, 0, 12, 0, 8, 0, 4};
    std::copy(std::begin(info0), std::end(info0), pack.begin() + 4);
    std::copy(std::begin(info1), std::end(info1), pack.begin() + 20);
    for (int i = 0; i < 40; ++i) pack.push_back(uint8_t(0x40 + i));
    struct Case {
        bool Fc14;
        uint8_t Slot, Sub;
        bool Plays;
        uint32_t Offset = 0; // of the sub-sample, from the end of the info blocks
        uint32_t Words = 0, LoopBytes = 0, LoopWords = 0;
    };
    for (const Case& c :
         {Case{true, 0, 1, true, 16, 12, 8, 4}, Case{true, 0, 0, true, 0, 8, 0, 1}, Case{true, 0, 20, false},
          Case{true, 1, 0, false}, Case{true, 9, 0, false}, Case{false, 0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.Fc14 << " slot " << int(c.Slot) << " sub " << int(c.Sub));
        TuneParts t = OneNote(c.Fc14, {0xE9, c.Slot, c.Sub, 0x00, 0xE1});
        t.Samples = {{pack, 0, 1}, {Wave(0x33, 4), 0, 1}};
        const Bytes file = Assemble(t);
        ASSERT_TRUE(Start(file));
        ASSERT_TRUE(H.Play());
        EXPECT_EQ(Channel(0).Period, 404u);
        EXPECT_EQ(Channel(0).Volume, 64);
        if (!c.Plays) {
            // The routine's silent word, outside the tune.
            EXPECT_LT(Channel(0).Address, DataAddress);
            EXPECT_EQ(WordAt(Channel(0).Address), 0);
            EXPECT_EQ(Channel(0).Length, 1u);
            continue;
        }
        const uint32_t start = At(Long(file, 32)) + 4 + 320 + c.Offset;
        EXPECT_TRUE(Sounding(0));
        EXPECT_EQ(Channel(0).Address, start);
        EXPECT_EQ(Channel(0).CurrentLength, c.Words);
        EXPECT_EQ(Channel(0).Latch, start + c.LoopBytes);
        EXPECT_EQ(Channel(0).Length, c.LoopWords);
    }
}

// Note $49 ends a 1.4 pattern at once: the next step's first row plays in the same tick. A 1.3
// tune takes it for an empty row.
TEST_F(FcCommandsTest, PatternBreakOfVersion14EndsThePattern) {
    for (bool fc14 : {false, true}) {
        SCOPED_TRACE(fc14);
        TuneParts t = OneNote(fc14, {0xE2, 0x0A, 0x00, 0xE1});
        t.Steps = {Step(0), Step(2)};
        t.Patterns = {{0x19, 0x00, 0, 0, 0, 0, 0, 0, 0x49, 0x00}, {}, {0x25, 0x00}};
        ASSERT_TRUE(Start(Assemble(t)));
        // Speed 3: row 4 of the first pattern falls on tick 13.
        int tick = 0;
        while (tick < 13) {
            ASSERT_TRUE(H.Play());
            ++tick;
            if (tick == 12) {
                EXPECT_EQ(Channel(0).Period, 404u);
            }
        }
        EXPECT_EQ(Channel(0).Period, fc14 ? 202u : 404u);
        // Voice 1 wraps the table after the second pattern, the others after two whole ones.
        while (H.Word(EndFlagWord) == 0 && tick < 300) {
            ASSERT_TRUE(H.Play());
            ++tick;
        }
        EXPECT_EQ(tick, fc14 ? 13 + 32 * 3 : 1 + 64 * 3);
    }
}

} // namespace
