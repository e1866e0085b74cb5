// The output filter against a double-precision model of the same design, and its output stage.
#include "plugins/common/OutputFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The filter in double precision: a biquad low-pass with extra taps at four and five samples.
struct ReferenceFilter {
    // Coefficients indexed by delay in samples. b feeds inputs forward and a feeds outputs back.
    // a[0] stays zero because every coefficient is already divided by a0, and index 3 stays zero
    // in both arrays.
    double b[6]{}, a[6]{};
    // The last six inputs and the last six outputs, newest at index 0.
    double x[6]{}, y[6]{};

    // The standard biquad low-pass form, computed in double precision. Cutoff 0..1 maps w onto
    // about 0.31..3.02 radians per sample, so w never reaches 0 or pi. The + 0.1 keeps alpha
    // finite at resonance 0: the divisor runs from 0.23 at resonance 0 to 2.53 at resonance 1.
    ReferenceFilter(double cutoff, double resonance) {
        const double w = (cutoff * 0.86 + 0.1) * 3.141592;
        const double alpha = std::sin(w) / ((resonance + 0.1) * 2.3);
        const double a0 = 1 + alpha;
        const double d = 1 - std::cos(w);
        b[0] = b[2] = d / (2 * a0);
        b[1] = d / a0;
        // The extra taps at delays four and five are each -0.05 times the middle coefficient of
        // their own side.
        b[4] = b[5] = -0.05 * b[1];
        a[1] = -2 * std::cos(w) / a0;
        a[2] = (1 - alpha) / a0;
        a[4] = a[5] = -0.05 * a[2];
    }

    // Direct form I. The new input is shifted in before the feed-forward sum. The feedback uses y
    // before it is shifted, so y[i - 1] is the output i samples ago and pairs with a[i].
    double Process(double in) {
        for (int i = 5; i > 0; --i) x[i] = x[i - 1];
        x[0] = in;
        double out = 0;
        for (int i = 0; i < 6; ++i) out += b[i] * x[i];
        for (int i = 1; i < 6; ++i) out -= a[i] * y[i - 1];
        for (int i = 5; i > 0; --i) y[i] = y[i - 1];
        y[0] = out;
        return out;
    }

    // At zero frequency every delay is 1, so the gain is sum(b) / (1 + sum of a[1..5]).
    double DcGain() const {
        double num = 0, den = 1;
        for (int i = 0; i < 6; ++i) num += b[i];
        for (int i = 1; i < 6; ++i) den += a[i];
        return num / den;
    }
};

// Both the tests and the model set the cutoff first, then the resonance, so filters built here
// compare exactly.
OutputFilter MakeFilter(float cutoff, float resonance) {
    OutputFilter filter;
    filter.SetCutoff(cutoff);
    filter.SetResonance(resonance);
    return filter;
}

struct Setting {
    float Cutoff;
    float Resonance;
};

// Each test below runs once for every setting listed in the instantiation.
class FilterResponse : public ::testing::TestWithParam<Setting> {};

// A unit impulse for 400 samples. The tolerance is 1e-4 of the model's peak magnitude, so settings
// with large or small responses are judged alike while float rounding is allowed for.
TEST_P(FilterResponse, ImpulseFollowsTheDoublePrecisionModel) {
    const auto [cutoff, resonance] = GetParam();
    OutputFilter filter = MakeFilter(cutoff, resonance);
    ReferenceFilter reference(cutoff, resonance);
    double peak = 0;
    std::vector<std::pair<float, double>> outputs;
    for (int n = 0; n < 400; ++n) {
        const float in = n == 0 ? 1.0f : 0.0f;
        outputs.emplace_back(filter.Process(in), reference.Process(in));
        peak = std::max(peak, std::abs(outputs.back().second));
    }
    for (size_t n = 0; n < outputs.size(); ++n)
        ASSERT_NEAR(outputs[n].first, outputs[n].second, 1e-4 * peak) << "sample " << n;
}

TEST_P(FilterResponse, StepSettlesAtTheModelsDcGain) {
    const auto [cutoff, resonance] = GetParam();
    OutputFilter filter = MakeFilter(cutoff, resonance);
    const double gain = ReferenceFilter(cutoff, resonance).DcGain();
    float out = 0;
    for (int n = 0; n < 20000; ++n) out = filter.Process(0.25f);
    EXPECT_NEAR(out, 0.25 * gain, 1e-3 * std::abs(gain));
}

// Besides the defaults, the list covers both corners of the range: cutoff 0 with resonance 1, and
// cutoff 1 with resonance 0.
INSTANTIATE_TEST_SUITE_P(Settings, FilterResponse,
                         ::testing::Values(Setting{OutputFilter::DefaultCutoff,
                                                   OutputFilter::DefaultResonance},
                                           Setting{0.5f, 0.6f}, Setting{0.6f, 0.72f}, Setting{0.0f, 1.0f},
                                           Setting{1.0f, 0.0f}, Setting{0.13f, 0.87f}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             // Names come from rounded percentages: cutoff 0.13 with resonance
                             // 0.87 gives Cutoff13Resonance87.
                             return "Cutoff" + std::to_string(int(info.param.Cutoff * 100 + 0.5f)) +
                                    "Resonance" + std::to_string(int(info.param.Resonance * 100 + 0.5f));
                         });

// The default coefficients keep the shape of the model: the first and third feed-forward taps are
// equal, the two extra taps are equal pairwise, and the delay-three taps are exactly zero.
TEST(OutputFilter, StartsAtItsDefaultsWithoutTheThirdTaps) {
    OutputFilter filter;
    EXPECT_FLOAT_EQ(filter.Cutoff(), 0.78f);
    EXPECT_FLOAT_EQ(filter.Resonance(), 0.675f);
    EXPECT_EQ(filter.FeedForward(3), 0.0f);
    EXPECT_EQ(filter.Feedback(3), 0.0f);
    EXPECT_EQ(filter.FeedForward(0), filter.FeedForward(2));
    EXPECT_EQ(filter.FeedForward(4), filter.FeedForward(5));
    EXPECT_EQ(filter.Feedback(4), filter.Feedback(5));
}

// The reset filter is fed a different sequence than before its reset. Every output must still
// equal a fresh filter's bit for bit, so no history survives the reset.
TEST(OutputFilter, ResetForgetsThePastButKeepsTheSettings) {
    OutputFilter used = MakeFilter(0.3f, 0.9f);
    for (int n = 0; n < 50; ++n) used.Process(n % 7 * 0.1f);
    used.Reset();
    OutputFilter fresh = MakeFilter(0.3f, 0.9f);
    for (int n = 0; n < 50; ++n) ASSERT_EQ(used.Process(n % 3 * 0.2f), fresh.Process(n % 3 * 0.2f));
}

// Every position the develop windows' sliders can reach (0-100 % each) must leave the filter
// stable: a full-scale square wave stays finite and bounded and dies away after the input stops.
TEST(OutputFilter, StaysBoundedOverTheWholeSliderGrid) {
    // 101 by 101 steps of 1 %, so 10201 settings in all.
    for (int c = 0; c <= 100; ++c) {
        for (int r = 0; r <= 100; ++r) {
            OutputFilter filter = MakeFilter(c * 0.01f, r * 0.01f);
            float peak = 0;
            for (int n = 0; n < 3000; ++n) {
                // A square wave of amplitude 0.5 that flips sign every 37 samples.
                const float out = filter.Process((n / 37) % 2 ? 0.5f : -0.5f);
                ASSERT_TRUE(std::isfinite(out)) << c << " " << r;
                peak = std::max(peak, std::abs(out));
            }
            // The bound of 16 is 32 times the input amplitude.
            ASSERT_LT(peak, 16.0f) << "cutoff " << c << " resonance " << r;
            float tail = 0;
            // 6000 silent samples; only the last output is compared against the limit.
            for (int n = 0; n < 6000; ++n) tail = std::abs(filter.Process(0.0f));
            ASSERT_LT(tail, 1e-3f) << "cutoff " << c << " resonance " << r;
        }
    }
}

// FollowFilterSettings must give exactly the coefficients that setting the same cutoff and
// resonance by hand gives.
TEST(OutputFilter, FollowsSharedSettings) {
    SharedFilterSettings settings;
    OutputFilter filter;
    settings.Cutoff = 0.4f;
    settings.Resonance = 0.3f;
    FollowFilterSettings(filter, settings);
    OutputFilter expected = MakeFilter(0.4f, 0.3f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(filter.FeedForward(i), expected.FeedForward(i));
        EXPECT_EQ(filter.Feedback(i), expected.Feedback(i));
    }
}

// The count passed is samples (128 for 64 frames). The filter takes every second sample from the
// pointer on, so here only the left channel is filtered.
TEST(ApplyOutputFilter, FiltersOneChannelOfTheInterleavedBuffer) {
    std::vector<int16_t> buffer;
    for (int n = 0; n < 64; ++n) {
        buffer.push_back(int16_t(n * 300 - 9000));
        buffer.push_back(int16_t(-n * 11));
    }
    const std::vector<int16_t> original = buffer;
    OutputFilter filter = MakeFilter(0.5f, 0.6f);
    OutputFilter model = MakeFilter(0.5f, 0.6f);
    ApplyOutputFilter(filter, buffer.data(), uint32_t(buffer.size()));
    for (size_t frame = 0; frame < 64; ++frame) {
        // The expected value follows the conversion under test: the sample divided by 65535 into
        // float, filtered, then multiplied by 65536 and truncated to int16.
        const float x = float(original[2 * frame]) * (1.0f / 65535.0f);
        EXPECT_EQ(buffer[2 * frame], int16_t(model.Process(x) * 65536.0f)) << frame;
        EXPECT_EQ(buffer[2 * frame + 1], original[2 * frame + 1]) << frame;
    }
}

// The two channels use different settings, so swapping them would show in the comparison.
TEST(ApplyOutputFilter, BothChannelsInOnePassMatchTwoPasses) {
    std::vector<int16_t> buffer;
    for (int n = 0; n < 512; ++n) {
        buffer.push_back(int16_t((n * 977) % 60000 - 30000));
        // The right channel alternates between the two extremes, which puts the one-pass path near
        // saturation.
        buffer.push_back(int16_t(n % 7 ? 32767 : -32768));
    }
    std::vector<int16_t> twoPasses = buffer;
    OutputFilter left = MakeFilter(0.3f, 0.9f), right = MakeFilter(0.7f, 0.2f);
    ApplyOutputFilter(left, twoPasses.data(), uint32_t(twoPasses.size()));
    // The offset of one makes this pass take the right samples only.
    ApplyOutputFilter(right, twoPasses.data() + 1, uint32_t(twoPasses.size()));
    OutputFilter onePassLeft = MakeFilter(0.3f, 0.9f), onePassRight = MakeFilter(0.7f, 0.2f);
    ApplyOutputFilters(onePassLeft, onePassRight, buffer.data(), uint32_t(buffer.size()));
    EXPECT_EQ(buffer, twoPasses);
}

// Buffers of any length, one after the other: the history carries over between calls and
// between the chunks a long buffer is filtered in, and frames beyond a multiple of two or four
// come out as the others do.
TEST(ApplyOutputFilter, BothChannelsMatchTwoPassesOverBuffersOfAnyLength) {
    // The model filters are copies made before any filtering, so both pairs start from identical
    // state. None is reset between lengths, so the history carries across the buffers.
    OutputFilter left = MakeFilter(0.45f, 0.8f), right = MakeFilter(0.9f, 0.1f);
    OutputFilter modelLeft = left, modelRight = right;
    uint32_t seed = 99;
    for (uint32_t frames : {1u, 3u, 2u, 255u, 257u, 1031u, 4u, 5u}) {
        std::vector<int16_t> buffer;
        for (uint32_t n = 0; n < 2 * frames; ++n) {
            // A linear congruential generator; its upper 16 bits become each sample. The seed
            // carries over, so every buffer gets new data.
            seed = seed * 1103515245u + 12345u;
            buffer.push_back(int16_t(seed >> 16));
        }
        std::vector<int16_t> twoPasses = buffer;
        ApplyOutputFilter(modelLeft, twoPasses.data(), uint32_t(twoPasses.size()));
        ApplyOutputFilter(modelRight, twoPasses.data() + 1, uint32_t(twoPasses.size()));
        ApplyOutputFilters(left, right, buffer.data(), uint32_t(buffer.size()));
        ASSERT_EQ(buffer, twoPasses) << frames << " frames";
    }
}

// Overshoot beyond full scale saturates instead of wrapping into the other sign (a click).
TEST(ApplyOutputFilter, SaturatesOvershoot) {
    // Both full-scale extremes are tried, so saturation is checked in each direction.
    for (int16_t level : {int16_t(32767), int16_t(-32768)}) {
        // Low cutoff and high resonance lift DC well above unity gain.
        OutputFilter filter = MakeFilter(0.0f, 1.0f);
        // 4000 frames at the level. Only the right channel, from offset one, is filtered and
        // checked.
        std::vector<int16_t> buffer(2 * 4000, level);
        ApplyOutputFilter(filter, buffer.data() + 1, uint32_t(buffer.size()));
        bool reachedFullScale = false;
        for (size_t frame = 0; frame < 4000; ++frame) {
            const int16_t out = buffer[2 * frame + 1];
            // A sign change would mean the output wrapped. reachedFullScale proves the clamp was
            // actually hit rather than the output staying below full scale.
            ASSERT_TRUE(level > 0 ? out >= 0 : out <= 0) << "frame " << frame << " wrapped to " << out;
            reachedFullScale |= out == (level > 0 ? 32767 : -32768);
        }
        EXPECT_TRUE(reachedFullScale);
    }
}

} // namespace
