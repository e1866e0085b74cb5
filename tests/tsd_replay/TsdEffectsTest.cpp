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

constexpr double PeriodClock = 32000000.0 / 97 * 25033 / 65536;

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
        const auto left = r.CurrentFrame().Left;
        double first = -1, last = -1;
        int cycles = -1;
        for (size_t i = 1; i < left.size(); ++i)
            if (left[i - 1] < 0 && left[i] >= 0) {
                const double at = double(i - 1) + double(-left[i - 1]) / double(left[i] - left[i - 1]);
                if (first < 0) first = at;
                last = at;
                ++cycles;
            }
        ASSERT_GT(cycles, 2);
        const double heard = cycles * DmaRate / (last - first);
        EXPECT_NEAR(heard / (PeriodClock / period), 1.0, 0.02) << call;
    }
}

} // namespace
