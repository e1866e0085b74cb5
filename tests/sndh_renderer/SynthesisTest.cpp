// The YM2149 synthesis: tone and noise generators, envelope, mixer and volumes, mutes.
#include "RendererFixture.h"
#include "SndhTables.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using sndh::Vol16;
using sndh::Vol32;

class SynthesisTest : public RendererTest {
  protected:
    // A register write as the tune's code makes it: through the chip's ports.
    void WriteYm(int r, uint8_t value) {
        BusByte(0xFF8800, uint8_t(r));
        BusByte(0xFF8802, value);
    }
    // The play routine writes these registers at every tick.
    void EveryTick(std::map<int, uint8_t> registers) {
        Routines[PlayAddress] = [this, registers] {
            for (auto [r, value] : registers) WriteYm(r, value);
        };
    }
    // First tick: silence; from the second tick on: the registers given. Returns the level
    // difference of the second tick's last frames against the silent first tick, which no DC
    // offset affects (both lie in one buffer).
    int LevelAfterSilence(std::map<int, uint8_t> registers) {
        int tick = 0;
        Routines[PlayAddress] = [this, registers, tick]() mutable {
            if (tick++ == 0) {
                for (int r = 8; r <= 10; ++r) WriteYm(r, 0);
                return;
            }
            for (auto [r, value] : registers) WriteYm(r, value);
        };
        const auto left = Left(Render(2 * 882));
        return left[2 * 882 - 1] - left[0];
    }
    static int RisingEdges(const std::vector<int>& samples) {
        const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
        const int middle = (*lo + *hi) / 2;
        int edges = 0;
        for (size_t i = 1; i < samples.size(); ++i) edges += samples[i - 1] < middle && samples[i] >= middle;
        return edges;
    }
};

struct ToneCase {
    uint8_t Fine, Coarse;
    int Period; // after masking the coarse register
};
void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << "period " << c.Period;
}

class ToneFrequency : public SynthesisTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ToneFrequency, SquareWaveAt125kHzOverPeriod) {
    const ToneCase c = GetParam();
    EveryTick({{0, c.Fine}, {1, c.Coarse}, {7, 0x3E}, {8, 15}});
    const auto left = Left(Render(44100));
    const double expected = 125000.0 / c.Period;
    EXPECT_NEAR(RisingEdges(left), expected, 1.0);
    EXPECT_EQ(M->YmRegisters[1], c.Coarse & 0x0F); // kept masked
    const auto [lo, hi] = std::minmax_element(left.begin(), left.end());
    EXPECT_EQ(*hi - *lo, 8191);
}

INSTANTIATE_TEST_SUITE_P(Periods, ToneFrequency,
                         ::testing::Values(ToneCase{8, 0, 8}, ToneCase{28, 0, 28}, ToneCase{100, 0, 100},
                                           ToneCase{0x1C, 0xF1, 0x11C}, ToneCase{0xFF, 0x0F, 0xFFF},
                                           ToneCase{0x00, 0x02, 0x200}));

// Periods 0-5 put the tone above half the output rate (125 kHz / 5 = 25 kHz): inaudible.
TEST_F(SynthesisTest, UltrasonicTonePeriodsSoundAsHalfScale) {
    for (uint8_t fine : {0, 1, 2, 3, 4, 5}) {
        EXPECT_EQ(LevelAfterSilence({{0, fine}, {1, 0}, {7, 0x3E}, {8, 15}}), 4095) << int(fine);
        EXPECT_EQ(R->TonePeriod[0], 1);
    }
    // With the envelope: half the envelope level.
    EXPECT_EQ(LevelAfterSilence({{0, 2}, {1, 0}, {7, 0x3E}, {8, 0x10}, {11, 1}, {12, 0}, {13, 13}}), 4095);
    EXPECT_EQ(LevelAfterSilence({{0, 4}, {1, 0}, {7, 0x3E}, {8, 0x10}, {11, 1}, {12, 0}, {13, 13}}), 4095);
}

// The strongest component of a block of samples, by a Hann-windowed DFT over every bin above
// DC: its frequency in Hz and its amplitude in sample units.
struct Peak {
    double Hz = 0, Amplitude = 0;
};
Peak StrongestComponent(const std::vector<int>& samples) {
    const size_t n = samples.size();
    double mean = 0;
    for (int v : samples) mean += v;
    mean /= double(n);
    std::vector<double> x(n);
    double windowSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
        x[i] = (samples[i] - mean) * w;
        windowSum += w;
    }
    Peak peak;
    for (size_t k = 2; k < n / 2; ++k) { // Goertzel per bin
        const double coefficient = 2 * std::cos(2 * M_PI * double(k) / double(n));
        double s1 = 0, s2 = 0;
        for (double v : x) {
            const double s0 = v + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double amplitude =
            2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / windowSum;
        if (amplitude > peak.Amplitude) peak = {double(k) * 44100 / double(n), amplitude};
    }
    return peak;
}

struct SpectrumCase {
    uint8_t Period;
    double ToneHz; // 0: nothing audible
};
void PrintTo(const SpectrumCase& c, std::ostream* os) {
    *os << "period " << int(c.Period);
}

class ToneSpectrum : public SynthesisTest, public ::testing::WithParamInterface<SpectrumCase> {};

// A tone above half the output rate must not fold back into the audible band as a whistle
// (period 4 would alias to 44100 - 31250 = 12850 Hz); a period that fits still sounds.
TEST_P(ToneSpectrum, OnlyTonesBelowHalfTheOutputRateSound) {
    const SpectrumCase c = GetParam();
    EveryTick({{0, c.Period}, {1, 0}, {7, 0x3E}, {8, 15}});
    Render(44100);
    const auto left = Left(Render(4096)); // one buffer: a single DC correction
    const Peak peak = StrongestComponent(left);
    if (c.ToneHz == 0) {
        EXPECT_LT(peak.Amplitude, 1.0) << peak.Hz << " Hz";
    } else {
        EXPECT_NEAR(peak.Hz, c.ToneHz, 44100.0 / 4096);
        EXPECT_GT(peak.Amplitude, 4000); // the fundamental of a full-scale square wave
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, ToneSpectrum,
                         ::testing::Values(SpectrumCase{4, 0}, SpectrumCase{5, 0}, SpectrumCase{8, 15625}));

struct NoiseCase {
    uint8_t Register;
    uint8_t ReadBack; // what 68000 code reads back
    double ChangesPerSecond;
};
void PrintTo(const NoiseCase& c, std::ostream* os) {
    *os << "register " << int(c.Register);
}

class NoiseFrequency : public SynthesisTest, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(NoiseFrequency, NewValuesAt125kHzOverPeriod) {
    const NoiseCase c = GetParam();
    EveryTick({{6, c.Register}, {7, 0x37}, {8, 15}});
    const auto left = Left(Render(44100));
    int changes = 0;
    for (size_t i = 1; i < left.size(); ++i) changes += left[i] != left[i - 1];
    // A new value equals the old one now and then (1 in 10238).
    EXPECT_LE(changes, c.ChangesPerSecond + 1);
    EXPECT_GE(changes, c.ChangesPerSecond * 0.995 - 2);
    EXPECT_EQ(M->YmRegisters[6], c.ReadBack);
    const auto [lo, hi] = std::minmax_element(left.begin(), left.end());
    EXPECT_LE(*hi - *lo, 10237);
    EXPECT_GE(*hi - *lo, 9000);
}

INSTANTIATE_TEST_SUITE_P(Periods, NoiseFrequency,
                         ::testing::Values(NoiseCase{5, 5, 25000}, NoiseCase{31, 31, 125000.0 / 31},
                                           NoiseCase{0x25, 5, 25000}, NoiseCase{12, 12, 125000.0 / 12},
                                           // period 0 counts as 1: a new value every frame
                                           NoiseCase{0, 0, 44099}, NoiseCase{0x20, 0, 44099}));

TEST_F(SynthesisTest, NoisePeriodZeroBetweenTicksCountsAsOne) {
    EveryTick({{6, 31}, {7, 0x37}, {8, 15}});
    // An interrupt routine (Timer D at 2400 Hz) sets the noise period to 0 between ticks.
    M->MfpRegisters[0x09] = M->MfpRegisters[0x15] = 0x10;
    M->MfpRegisters[0x1D] = 0x01;
    M->MfpRegisters[0x25] = 0;
    SetVector(0x110, 0x30000);
    Routines[0x30000] = [this] { M->YmRegisters[6] = 0; };
    R->RefreshTimers();
    const auto left = Left(Render(882));
    int changes = 0;
    for (size_t i = 1; i < left.size(); ++i) changes += left[i] != left[i - 1];
    EXPECT_GT(changes, 800); // far more than the 31 period's 80
}

TEST_F(SynthesisTest, FixedVolumesWithToneAndNoiseOffGiveConstantLevels) {
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(LevelAfterSilence({{7, 0x3F}, {8, uint8_t(v)}}), int(8191 * Vol16[v])) << v;
    // Bits above the fifth are dropped as they are written.
    EXPECT_EQ(LevelAfterSilence({{7, 0x3F}, {8, 0xEC}}), int(8191 * Vol16[12]));
    EXPECT_EQ(M->YmRegisters[8], 0x0C);
}

TEST_F(SynthesisTest, MixerOffAndEnvelopeHoldGiveEnvelopeLevel) {
    // Envelope period 1: the first ramp takes six frames, the level then holds.
    const std::map<int, uint8_t> envelope = {{7, 0x3F}, {8, 0x10}, {11, 1}, {12, 0}};
    auto with = [&](uint8_t shape) {
        auto registers = envelope;
        registers[13] = shape;
        return LevelAfterSilence(registers);
    };
    EXPECT_EQ(with(13), 8191); // up, hold 31
    EXPECT_EQ(with(11), 8191); // down, hold 31
    EXPECT_EQ(with(9), 0);     // down, hold 0
    EXPECT_EQ(with(15), 0);    // up, drop to 0
    EXPECT_EQ(M->YmRegisters[13], 15);
}

class EnvelopeShapes : public SynthesisTest, public ::testing::WithParamInterface<int> {};

TEST_P(EnvelopeShapes, PlayStepByStep) {
    const int shape = GetParam();
    // Envelope period 10: 0.567 steps per frame, so 64 steps in 113 frames.
    EveryTick({{7, 0x3F}, {8, 0x10}, {11, 10}, {12, 0}, {13, uint8_t(shape)}});
    M->YmEnvelopeRestart = 1;
    const auto left = Left(Render(440));
    const double step = 250000.0 / 10 / 44100;
    const int first = int(Vol32[sndh::EnvelopeShape[shape][0]] * 8191);
    double pos = 0;
    for (int f = 0; f < 440; ++f, pos += step) {
        const double frac = pos - std::floor(pos);
        if (frac < 1e-6 || frac > 1 - 1e-6) continue; // at a step boundary either side is right
        int p = int(pos);
        if (p >= 64) p = sndh::EnvelopeRepeats[shape] ? p % 64 : 63;
        const int expected = int(Vol32[sndh::EnvelopeShape[shape][p]] * 8191);
        ASSERT_EQ(left[f] - left[0], expected - first) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(AllShapes, EnvelopeShapes, ::testing::Range(0, 16));

TEST_F(SynthesisTest, WritingTheShapeRestartsTheEnvelope) {
    // Shape 13 rises over 113 frames; a rewrite of the same shape starts it again at 0.
    int tick = 0;
    Routines[PlayAddress] = [this, &tick] {
        for (auto [r, value] : std::map<int, uint8_t>{{7, 0x3F}, {8, 0x10}, {11, 10}, {12, 0}, {13, 13}})
            M->YmRegisters[r] = value;
        if (tick++ < 2) M->YmEnvelopeRestart = 1; // written at the first two ticks only
    };
    auto left = Left(Render(3 * 882));
    EXPECT_EQ(left[881] - left[880], 0);     // held at 31 by the end of the first tick
    EXPECT_LT(left[882] - left[881], -8000); // restarted at step 0
    EXPECT_EQ(left[3 * 882 - 1] - left[882 + 881], 0);
    EXPECT_GT(left[882 + 881] - left[882], 8000);
}

TEST_F(SynthesisTest, ToneAndNoiseTogetherAverageTheTwo) {
    EveryTick({{0, 100}, {1, 0}, {6, 1}, {7, 0x36}, {8, 15}});
    const auto left = Left(Render(44100));
    const auto [lo, hi] = std::minmax_element(left.begin(), left.end());
    // (8191 + 10237) / 2 at the most
    EXPECT_LE(*hi - *lo, 9214);
    EXPECT_GT(*hi - *lo, 8500);
}

class EdgeSmoothing : public SynthesisTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EdgeSmoothing, OnlyNearTheEdges) {
    const bool smooth = GetParam();
    EveryTick({{0, 100}, {1, 0}, {7, 0x3E}, {8, 15}});
    R->InterpolationOn = smooth;
    const auto left = Left(Render(4410));
    const int lo = *std::min_element(left.begin(), left.end());
    int between = 0;
    for (int s : left) {
        const int level = s - lo;
        if (level == 0 || level == 8191) continue;
        ++between;
        EXPECT_TRUE((level >= 6143 && level < 8191) || (level > 0 && level <= 2048)) << level;
    }
    if (smooth)
        EXPECT_GT(between, 100);
    else
        EXPECT_EQ(between, 0);
}

INSTANTIATE_TEST_SUITE_P(OnOff, EdgeSmoothing, ::testing::Bool());

// Muting a channel must leave the tune's registers alone: a routine that set its volume (or the
// envelope mode) once keeps sounding after the mute is lifted.
TEST_F(SynthesisTest, MutesActOnTheMixOnly) {
    int tick = 0;
    Routines[PlayAddress] = [this, &tick] {
        if (tick++ > 0) return; // registers written once
        for (auto [r, value] :
             std::map<int, uint8_t>{{2, 100}, {3, 0}, {7, 0x3D}, {9, 0x10}, {11, 1}, {13, 13}})
            M->YmRegisters[r] = value;
        M->YmEnvelopeRestart = 1;
    };
    auto peakToPeak = [](const std::vector<int>& s) {
        const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        return *hi - *lo;
    };
    EXPECT_EQ(peakToPeak(Left(Render(882))), 8191); // channel B's tone at envelope level 31
    Host.ChannelMute[1] = 1;
    EXPECT_EQ(peakToPeak(Left(Render(882))), 0);
    EXPECT_EQ(M->YmRegisters[9], 0x10);
    Host.ChannelMute[1] = 0;
    EXPECT_EQ(peakToPeak(Left(Render(882))), 8191);
    // Muting the other channels or the DMA sound leaves B alone.
    Host.ChannelMute[0] = Host.ChannelMute[2] = Host.ChannelMute[3] = 1;
    EXPECT_EQ(peakToPeak(Left(Render(882))), 8191);
}

TEST_F(SynthesisTest, ChannelsAddUp) {
    EXPECT_EQ(LevelAfterSilence({{7, 0x3F}, {8, 15}, {9, 15}, {10, 15}}), 3 * 8191);
    EXPECT_EQ(LevelAfterSilence({{7, 0x3F}, {8, 13}, {9, 12}, {10, 0}}),
              int(8191 * Vol16[13]) + int(8191 * Vol16[12]));
}

} // namespace
