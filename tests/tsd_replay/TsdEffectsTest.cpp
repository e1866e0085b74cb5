// The effects stepped by the effect divider: the pulse-width sweep and the slide, measured in
// the frames of small tunes.
#include "TsdBuild.h"
#include "TsdRoutine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace tsd_test;
using namespace tsd_build;

// One note of instrument 1 on voice 0, held; the other voices silent.
Tune Held(uint8_t note, Instrument instrument) {
    Tune t;
    t.Instruments = {instrument};
    t.Patterns = {{0x80, 0x40, note, 0x01, 0x00, 0x00, 0x84, 0x00}, {0x80, 0x40, 0x00, 0x00, 0x84, 0x00}};
    t.Lists[0] = {{0}};
    t.Lists[1] = t.Lists[2] = {{1}};
    t.GlobalSpeed = 255;
    return t;
}

// A pulse sweeping from $20 to $60 and back by 4 a step, one step a tick: its duty (the share of
// high samples in a frame) turns at the limits, 16 steps (4 calls) apart.
TEST(TsdEffects, PulseWidthSweepsBetweenItsLimits) {
    Instrument pulse;
    pulse.NoteSequence = {0x04, 0x00, 0x0F, 0x00};
    pulse.Effects = {0,
                     0,
                     0,
                     0,
                     0,
                     /*delay*/ 0,
                     0,
                     0,
                     /*speed*/ 0x04,
                     0x00,
                     /*min*/ 0x20,
                     /*max*/ 0x60,
                     /*widening*/ 0,
                     /*start*/ 0x20};
    Routine r;
    ASSERT_TRUE(r.Start(Build(Held(0x30, pulse))));
    std::vector<double> duty;
    for (int call = 0; call < 40; ++call) {
        ASSERT_TRUE(r.Call());
        const auto left = r.CurrentFrame().Left;
        duty.push_back(double(std::count_if(left.begin(), left.end(), [](int v) { return v > 0; })) /
                       double(left.size()));
    }
    const auto [low, high] = std::minmax_element(duty.begin() + 2, duty.end());
    EXPECT_NEAR(*low, 0x20 / 256.0 + 0.03, 0.035);
    EXPECT_NEAR(*high, 0x60 / 256.0 - 0.03, 0.035);
    // One round trip of 32 steps is 8 calls between the widest frames.
    std::vector<int> peaks;
    for (size_t k = 2; k + 1 < duty.size(); ++k)
        if (duty[k] > duty[k - 1] && duty[k] >= duty[k + 1]) peaks.push_back(int(k));
    ASSERT_GE(peaks.size(), 3u);
    EXPECT_NEAR(double(peaks.back() - peaks.front()) / double(peaks.size() - 1), 8.0, 0.5);
}

// A slide of speed s: every effect step (here every second tick) the accumulator drops by s and
// the period is the note's plus a quarter of it, so the pitch rises ever faster until the next
// note.
TEST(TsdEffects, SlideRaisesThePitchByTheAccumulator) {
    Instrument triangle;
    Tune t = Held(0x30, triangle);
    t.EffectDivider = 2;
    t.Patterns[0] = {0x80, 0x01, 0x30, 0x01, 0x82, 0x08, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x84, 0x00};
    t.GlobalSpeed = 4; // the slide starts in the second row, at tick 4
    Routine r;
    ASSERT_TRUE(r.Start(Build(t)));
    const int base = 7644 >> 4; // note $30
    for (int call = 0; call < 24; ++call) {
        ASSERT_TRUE(r.Call());
        if (call < 4 || call % 4 != 0) continue;
        // Ticks 4(call+1) to 4(call+1)+3 of the frame; effect steps every second tick from 4.
        const int midTick = 4 * (call + 1) + 2;
        const int steps = (midTick - 4) / 2;
        const double period = base - steps * 8 / 4.0;
        const double heard = Frequency(r.CurrentFrame().Left);
        ASSERT_GT(heard, 0);
        EXPECT_NEAR(heard / (PeriodClock / period), 1.0, 0.02) << call;
    }
}

// Vibrato of depth 12 and speed 2 after no delay, one step a tick: the offset runs from -3 to +3
// period units and back every 12 ticks. On note $48 (period 119) the pitch, tick by tick, swings
// by about 6 / 119; without vibrato it holds.
TEST(TsdEffects, VibratoSwingsThePeriodByHalfItsDepth) {
    for (uint8_t depth : {uint8_t(0), uint8_t(12)}) {
        Instrument triangle;
        triangle.Effects[3] = 2; // speed and depth after the delay
        triangle.Effects[4] = depth;
        Routine r;
        ASSERT_TRUE(r.Start(Build(Held(0x48, triangle))));
        std::vector<double> perTick;
        for (int call = 0; call < 30; ++call) {
            ASSERT_TRUE(r.Call());
            const auto left = r.CurrentFrame().Left;
            for (size_t t = 0; t < Ticks; ++t) {
                const size_t from = left.size() * t / Ticks, to = left.size() * (t + 1) / Ticks;
                perTick.push_back(Frequency({left.begin() + long(from), left.begin() + long(to)}));
            }
        }
        const auto [low, high] = std::minmax_element(perTick.begin() + 8, perTick.end());
        ASSERT_GT(*low, 0);
        if (depth == 0)
            EXPECT_LT(*high / *low, 1.01);
        else
            EXPECT_NEAR(*high / *low, 122.0 / 116.0, 0.02);
    }
}

} // namespace
