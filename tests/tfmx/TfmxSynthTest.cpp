// The wave synthesis of our TFMX replay routine: each tick a voice's buffer in the sample file
// (0x100 * voice + 4) is made anew from a source stretch, byte i taking the source byte at
// ((sum of the steps so far) >> 16) & mask, where the step grows by a rate from byte to byte;
// sweeps move step, rate and slew every tick and turn round after a set number of ticks.
#include "TfmxRoutineHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace tfmx_fixture;

constexpr uint32_t SourceAt = 0x900; // behind the buffers of all eight voices

constexpr uint32_t Cmd(uint8_t command, uint8_t x, uint32_t yz) {
    return uint32_t(command) << 24 | uint32_t(x) << 16 | (yz & 0xFFFF);
}
constexpr uint32_t Step24(uint32_t step) { // command 0x24 holds a 16.16 step as xxyyzz << 8
    return Cmd(0x24, uint8_t(step >> 24), step >> 8);
}

Bytes SynthSamples(const std::vector<int8_t>& source) {
    Bytes s(SourceAt, 0);
    for (int8_t b : source) s.push_back(uint8_t(b));
    return s;
}

// Voice `voice` plays one note whose macro sets the source, then the commands given, starts
// the channel at full volume with the effects at once and sets the note (ending the tick),
// then runs `later`.
Tune SynthSong(const std::vector<uint32_t>& commands, uint8_t voice = 0,
               const std::vector<uint32_t>& later = {Cmd(0x04, 0, 0x4000)}) {
    Tune t;
    t.Steps = {Step({{0, 0}})};
    t.Patterns = {{uint32_t(0x9E000000u | 0xF000u | voice << 8 | 200), End}};
    std::vector<uint32_t> macro = {Cmd(0x22, 0, SourceAt)};
    macro.insert(macro.end(), commands.begin(), commands.end());
    for (uint32_t c : {Cmd(0x0E, 0, 0x40), Cmd(0x01, 1, 0), Cmd(0x09, 0x1E, 0)}) macro.push_back(c);
    macro.insert(macro.end(), later.begin(), later.end());
    macro.push_back(Cmd(0x07, 0, 0));
    t.Macros = {macro};
    return t;
}

// Where a sweep stands after k ticks: it moves by one each tick and turns round after `turn`.
int Swept(int k, int turn) {
    if (turn == 0) return k;
    const int phase = k % (2 * turn);
    return phase <= turn ? phase : 2 * turn - phase;
}

// The wave of one tick without slew.
std::vector<int8_t> Wave(const std::vector<int8_t>& source, uint32_t bytes, uint32_t mask, uint32_t offset,
                         uint32_t step, uint32_t growth) {
    std::vector<int8_t> wave;
    uint32_t x = step, position = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        x += growth;
        position += x;
        const uint32_t at = offset + (position >> 16 & mask);
        wave.push_back(at < source.size() ? source[at] : 0);
    }
    return wave;
}

std::vector<int8_t> Ramp(int count) {
    std::vector<int8_t> r;
    for (int i = 0; i < count; ++i) r.push_back(int8_t(8 * i - 100));
    return r;
}

class TfmxSynthTest : public TfmxRoutineTest {
  protected:
    std::vector<int8_t> Buffer(uint32_t voice, uint32_t bytes) const {
        std::vector<int8_t> b;
        for (uint32_t i = 0; i < bytes; ++i)
            b.push_back(int8_t(H.M->MainRam[(H.A1 + 0x100 * voice + 4 + i) ^ 1]));
        return b;
    }
};

TEST_F(TfmxSynthTest, EachTickMakesTheWaveTheStepsGive) {
    struct Case {
        const char* What;
        std::vector<uint32_t> Commands;
        uint8_t Voice;
        uint32_t Bytes, Mask, Offset;
        uint32_t Step;
        int StepDelta, StepTurn;
        uint32_t Growth;
        int GrowthDelta, GrowthTurn;
    };
    const std::vector<int8_t> source = Ramp(32);
    for (const Case& c : {
             Case{"one source byte a byte",
                  {Cmd(0x23, 0x20, 0x0F), Step24(0x10000)},
                  0,
                  32,
                  15,
                  0,
                  0x10000,
                  0,
                  0,
                  0,
                  0,
                  0},
             Case{"step sweep",
                  {Cmd(0x23, 0x40, 0x1F), Step24(0xC000), Cmd(0x25, 3, 0x1000)},
                  2,
                  64,
                  31,
                  0,
                  0xC000,
                  0x1000,
                  3,
                  0,
                  0,
                  0},
             Case{"growing step",
                  {Cmd(0x23, 0x30, 0x1F), Step24(0x8000), Cmd(0x26, 0, 0x0800), Cmd(0x27, 2, 0x0400)},
                  1,
                  48,
                  31,
                  0,
                  0x8000,
                  0,
                  0,
                  0x0800,
                  0x0400,
                  2},
             Case{"256 bytes, mask 7",
                  {Cmd(0x23, 0, 7), Step24(0x18000)},
                  3,
                  256,
                  7,
                  0,
                  0x18000,
                  0,
                  0,
                  0,
                  0,
                  0},
             Case{"AddBegin moves the source",
                  {Cmd(0x23, 0x10, 0x0F), Step24(0x10000), Cmd(0x11, 0, 5)},
                  0,
                  16,
                  15,
                  5,
                  0x10000,
                  0,
                  0,
                  0,
                  0,
                  0},
         }) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(Start(Build(SynthSong(c.Commands, c.Voice)), SynthSamples(source)));
        ASSERT_TRUE(H.Play()); // the note
        for (int k = 0; k < 10; ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(H.Play());
            const uint32_t step = c.Step + c.StepDelta * Swept(k, c.StepTurn);
            const uint32_t growth = c.Growth + c.GrowthDelta * Swept(k, c.GrowthTurn);
            EXPECT_EQ(Buffer(c.Voice, c.Bytes), Wave(source, c.Bytes, c.Mask, c.Offset, step, growth));
            EXPECT_EQ(Channel(c.Voice).Latch, H.A1 + 0x100 * c.Voice + 4);
            EXPECT_EQ(Channel(c.Voice).Length, c.Bytes / 2);
        }
        EXPECT_TRUE(Audible(c.Voice));
    }
}

TEST_F(TfmxSynthTest, SlewApproachesTheSourceBySteps) {
    std::vector<int8_t> square(8, 64);
    square.resize(16, -64);
    // Slew 32, changing by 16 * 16 / 256 = 1 a tick, turning round every 2 ticks.
    ASSERT_TRUE(Start(Build(SynthSong({Cmd(0x23, 0x10, 0x0F), Step24(0x10000), Cmd(0x28, 2, 0x1020)})),
                      SynthSamples(square)));
    ASSERT_TRUE(H.Play());
    int cur = 0;
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(H.Play());
        const int slew = 32 + Swept(k, 2);
        std::vector<int8_t> expected;
        for (int8_t s : Wave(square, 16, 15, 0, 0x10000, 0)) {
            cur = s > cur ? std::min(cur + slew, int(s)) : std::max(cur - slew, int(s));
            expected.push_back(int8_t(cur));
        }
        EXPECT_EQ(Buffer(0, 16), expected);
    }
}

TEST_F(TfmxSynthTest, StopLeavesTheLastWave) {
    const std::vector<int8_t> source = Ramp(16);
    // Three waves (the step sweeping by 0x4000), then synthesis off with its sweeps cleared.
    const Tune t = SynthSong({Cmd(0x23, 0x10, 0x0F), Step24(0x10000), Cmd(0x25, 0, 0x4000)}, 0,
                             {Cmd(0x04, 0, 1), Cmd(0x29, 1, 0), Cmd(0x04, 0, 0x4000)});
    ASSERT_TRUE(Start(Build(t), SynthSamples(source)));
    ASSERT_TRUE(H.Play());
    std::vector<std::vector<int8_t>> waves;
    for (int k = 0; k < 6; ++k) {
        ASSERT_TRUE(H.Play());
        waves.push_back(Buffer(0, 16));
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(waves[k], Wave(source, 16, 15, 0, 0x10000 + 0x4000 * k, 0)) << k;
    EXPECT_NE(waves[2], waves[1]);
    for (int k = 3; k < 6; ++k) EXPECT_EQ(waves[k], waves[2]) << k;
    EXPECT_EQ(Channel(0).Latch, H.A1 + 4);
    EXPECT_TRUE(Audible(0));
}

// Turrican2_loader's macro 2 on voice 1: source $404 (16 bytes), 64 bytes, step 0x6000
// growing by 0x200 a tick and turning round every 32 ticks. The channel plays the buffer
// from the tick the macro sets it; the first wave is made the tick after (the note's tick
// skips the effects).
TEST_F(TfmxSynthTest, SharedLoaderSweepsItsSynthesisedWave) {
    const Bytes smpl = SharedFile("smpl.Turrican2_loader");
    ASSERT_GE(smpl.size(), 0x414u);
    ASSERT_TRUE(StartShared("Turrican2_loader"));
    const std::vector<int8_t> source(smpl.begin() + 0x404, smpl.begin() + 0x414);
    int call = 0;
    while (Channel(1).Latch != H.A1 + 0x104 && call++ < 20) ASSERT_TRUE(H.Play());
    ASSERT_LT(call, 20);
    EXPECT_EQ(Channel(1).Length, 32u);
    std::vector<std::vector<int8_t>> waves;
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(H.Play());
        waves.push_back(Buffer(1, 64));
        EXPECT_EQ(waves.back(), Wave(source, 64, 15, 0, 0x6000 + 0x200 * Swept(k, 32), 0));
    }
    EXPECT_NE(waves[0], waves[32]);
    EXPECT_EQ(waves[0], waves[64]);
    EXPECT_TRUE(Audible(1));
}

} // namespace
