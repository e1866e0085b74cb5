#include "SndhFilter.h"
#include "SndhTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace sndh;

// The envelope as the chip's data sheet describes it, from the four bits of register 13:
// CONTinue, ATTack, ALTernate, HOLD. pos counts steps since the restart, 32 per ramp.
int DataSheetLevel(int shape, int pos) {
    const bool cont = shape & 8, attack = shape & 4, alternate = shape & 2, hold = shape & 1;
    const int ramp = pos / 32, step = pos % 32;
    auto level = [&](bool up) { return up ? step : 31 - step; };
    if (ramp == 0) return level(attack);
    if (!cont) return 0;
    if (hold) return (attack != alternate) ? 31 : 0; // holds the end of the first ramp, or its start
    return level(alternate ? attack != bool(ramp & 1) : attack);
}

TEST(SndhTables, FixedVolumesAreTheMeasuredLevels) {
    const double measured[16] = {0.000, 0.005, 0.008, 0.012, 0.018, 0.024, 0.036, 0.048,
                                 0.069, 0.095, 0.139, 0.191, 0.287, 0.407, 0.648, 1.000};
    for (int v = 0; v < 16; ++v) EXPECT_DOUBLE_EQ(Vol16[v], measured[v]) << v;
}

TEST(SndhTables, EnvelopeLevelsInterleaveTheFixedVolumes) {
    for (int v = 1; v < 16; ++v) EXPECT_DOUBLE_EQ(Vol32[2 * v + 1], Vol16[v]) << v;
    EXPECT_EQ(Vol32[0], 0.0);
    for (int k = 1; k < 32; ++k) EXPECT_GT(Vol32[k], Vol32[k - 1]) << k;
}

TEST(SndhTables, AllSixteenEnvelopeShapesFollowTheDataSheet) {
    for (int shape = 0; shape < 16; ++shape) {
        for (int pos = 0; pos < EnvelopeSteps; ++pos)
            EXPECT_EQ(EnvelopeShape[shape][pos], DataSheetLevel(shape, pos)) << shape << " step " << pos;
        const bool repeats = (shape & 8) && !(shape & 1);
        EXPECT_EQ(EnvelopeRepeats[shape], repeats) << shape;
    }
}

// Gain of the filter for a sine of the given frequency, after it has settled.
double Gain(SndhFilter& filter, double hz) {
    double peak = 0;
    for (int n = 0; n < 44100; ++n) {
        const float y = filter.Process(float(0.25 * std::sin(2 * std::numbers::pi * hz * n / 44100.0)));
        if (n > 22050) peak = std::max(peak, double(std::fabs(y)));
    }
    return peak / 0.25;
}

TEST(SndhFilter, PassesLowAndCutsHighFrequencies) {
    SndhFilter filter;
    filter.SetResonance(0.72f);
    filter.SetCutoff(0.6f);
    EXPECT_NEAR(Gain(filter, 100), 1.0, 0.01);
    filter.SetCutoff(0.1f); // about 1.6 kHz
    filter.Reset();
    EXPECT_NEAR(Gain(filter, 100), 1.0, 0.02);
    EXPECT_LT(Gain(filter, 10000), 0.05);

    // A constant passes unchanged.
    filter.Reset();
    float y = 0;
    for (int n = 0; n < 4410; ++n) y = filter.Process(0.3f);
    EXPECT_NEAR(y, 0.3f, 1e-5);
}

// Feeding back the output one sample late (as the filter was once written) made it run away to
// infinity over much of the dialog's range; every setting must stay bounded.
TEST(SndhFilter, StaysBoundedForEverySliderSetting) {
    for (int cutoff = 0; cutoff <= 100; cutoff += 5) {
        for (int resonance = 0; resonance <= 100; resonance += 5) {
            SndhFilter filter;
            filter.SetResonance(resonance * 0.01f);
            filter.SetCutoff(cutoff * 0.01f);
            float peak = 0;
            for (int n = 0; n < 4 * 44100; ++n) {
                const float y = filter.Process((n / 50) % 2 ? 0.45f : -0.45f);
                ASSERT_TRUE(std::isfinite(y)) << cutoff << "/" << resonance;
                peak = std::max(peak, std::fabs(y));
            }
            EXPECT_LT(peak, 1.5f) << cutoff << "/" << resonance;
        }
    }
}

TEST(SndhFilter, ResetForgetsTheHistory) {
    SndhFilter fresh, used;
    for (int n = 0; n < 100; ++n) used.Process(0.9f);
    used.Reset();
    for (int n = 0; n < 50; ++n) {
        const float x = (n % 7) * 0.1f;
        EXPECT_EQ(used.Process(x), fresh.Process(x)) << n;
    }
}

} // namespace
