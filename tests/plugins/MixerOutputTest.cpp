// The mix of the two channel sums into the output frames, shared by the Paula and DMA mixers.
#include "plugins/common/MixerOutput.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using mixer_output::MixRun;

// Every run length from empty to a few groups of frames: each frame gets its own sums and fade
// level, lands in its own place with left first, and nothing beyond the run is written.
TEST(MixRun, MixesEachFrameOfARunOfAnyLength) {
    for (uint32_t run = 0; run <= 11; ++run) {
        SCOPED_TRACE(run);
        std::vector<int16_t> a, b;
        std::vector<float> fade;
        for (uint32_t k = 0; k < run; ++k) {
            a.push_back(int16_t(1000 * (k + 1)));
            b.push_back(int16_t(-400 * (k + 1)));
            fade.push_back(k % 2 ? 0.5f : 1.0f);
        }
        std::vector<int16_t> out(2 * run + 4, 0x5A5A);
        // left = (0.75 a + 0.25 b) x 2 x fade = 1300 (k + 1) fade, right = -100 (k + 1) fade
        MixRun(a.data(), b.data(), fade.data(), run, 0.25f, 2.0f, out.data());
        for (uint32_t k = 0; k < run; ++k) {
            const int scale = k % 2 ? 1 : 2;
            EXPECT_EQ(out[2 * k], int16_t(650 * int(k + 1) * scale)) << k;
            EXPECT_EQ(out[2 * k + 1], int16_t(-50 * int(k + 1) * scale)) << k;
        }
        for (uint32_t i = 2 * run; i < out.size(); ++i) EXPECT_EQ(out[i], 0x5A5A) << i;
    }
}

// Sums beyond 16 bits saturate, fractions truncate towards zero, and a value that is not a number
// (absurd host gains: infinity minus infinity) is silence, in every position of a run.
TEST(MixRun, SaturatesTruncatesAndSilencesNonNumbers) {
    struct Case {
        float Mix, Gain;
        int16_t A, B;
        int16_t Left, Right;
    };
    const float huge = std::numeric_limits<float>::max();
    for (const Case c : {Case{0.0f, 4.0f, 20000, -20000, 32767, -32768}, Case{0.0f, 0.3f, 5, -5, 1, -1},
                         Case{huge, huge, 100, 100, 0, 0}}) {
        SCOPED_TRACE(c.Gain);
        const uint32_t run = 7;
        const std::vector<int16_t> a(run, c.A), b(run, c.B);
        const std::vector<float> fade(run, 1.0f);
        std::vector<int16_t> out(2 * run);
        MixRun(a.data(), b.data(), fade.data(), run, c.Mix, c.Gain, out.data());
        for (uint32_t k = 0; k < run; ++k) {
            EXPECT_EQ(out[2 * k], c.Left) << k;
            EXPECT_EQ(out[2 * k + 1], c.Right) << k;
        }
    }
}

} // namespace
