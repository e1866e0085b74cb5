// Replay ticks, end of tune, elapsed time, fades, gain, DC removal, saturation and buffer sizes.
#include "RendererFixture.h"

#include <algorithm>
#include <cmath>

namespace {

class OutputTest : public RendererTest {
  protected:
    // All three channels at a constant fixed volume.
    void ConstantLevel(uint8_t volume) {
        Routines[PlayAddress] = [this, volume] {
            M->YmRegisters[7] = 0x3F;
            M->YmRegisters[8] = M->YmRegisters[9] = M->YmRegisters[10] = volume;
        };
    }
};

struct RateCase {
    int32_t Rate;
    int32_t TicksPerSecond;
};
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.Rate << " Hz";
}

class ReplayRate : public OutputTest, public ::testing::WithParamInterface<RateCase> {};

// Every second of a minute holds exactly the rate's ticks, also where it does not divide the
// output rate, and the seconds counter keeps pace.
TEST_P(ReplayRate, TicksExactlyAtTheRateEverySecond) {
    const RateCase c = GetParam();
    R->ReplayRate = c.Rate;
    for (int second = 1; second <= 60; ++second) {
        Called.clear();
        Render(44100);
        ASSERT_EQ(CallsOf(PlayAddress), size_t(c.TicksPerSecond)) << "second " << second;
        ASSERT_EQ(Host.ElapsedTime, second);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ReplayRate,
                         ::testing::Values(RateCase{50, 50}, RateCase{60, 60}, RateCase{100, 100},
                                           RateCase{200, 200}, RateCase{240, 240}, RateCase{960, 960},
                                           RateCase{120, 120}, RateCase{999, 999}, RateCase{1, 1},
                                           RateCase{0, 1})); // a rate of 0 plays as 1

// A tune of ten seconds at 200 Hz: the tick after its 2000th, the first of the eleventh
// second, reports the end.
TEST_F(OutputTest, TuneLengthAt200HzEndsOnTheSecond) {
    R->ReplayRate = 200;
    Host.TuneLength = 10 * 200;
    Render(10 * 44100);
    EXPECT_EQ(Finished, 0);
    EXPECT_EQ(Host.ElapsedTime, 10);
    uint32_t frames = 10 * 44100;
    while (Finished == 0 && frames < 11 * 44100) {
        Render(1);
        ++frames;
    }
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(frames, (2001 * 44100 + 199) / 200 + 1); // rendered up to the frame of tick 2001
    EXPECT_EQ(Host.ElapsedTime, 10);
}

// A rate change must not let the counters run past their targets and never tick again.
TEST_F(OutputTest, ARateChangeKeepsTicking) {
    R->ReplayRate = 50;
    Render(800);
    R->ReplayRate = 200; // the tick counter is now past the new target
    Called.clear();
    Render(44100);
    EXPECT_NEAR(double(CallsOf(PlayAddress)), 200, 1);

    R->ReplayRate = 200;
    Render(44100 / 2); // about 100 ticks into the second
    R->ReplayRate = 50;
    const int32_t before = Host.ElapsedTime;
    Render(882 * 2);
    EXPECT_EQ(Host.ElapsedTime, before + 1);
}

TEST_F(OutputTest, SpeedControlCallsThePlayRoutineMoreOftenPerTick) {
    Host.PlayCallsPerTick = 4;
    Render(44100);
    EXPECT_EQ(CallsOf(PlayAddress), 200u);
    EXPECT_EQ(Host.ElapsedTime, 4);
    // Not playing (fading out): one call per tick.
    Host.Playing = 0;
    Host.FadeLevel = 1.0f;
    Host.FadeOutStep = 1e-6f;
    Called.clear();
    Render(44100);
    EXPECT_EQ(CallsOf(PlayAddress), 50u);
}

TEST_F(OutputTest, TuneLengthEndsTheTuneExactlyOnce) {
    Host.TuneLength = 10;
    size_t callsAtEnd = 0;
    R->TuneFinished = [&] {
        ++Finished;
        callsAtEnd = CallsOf(PlayAddress);
    };
    Render(882 * 40);
    EXPECT_EQ(Finished, 1);
    EXPECT_EQ(callsAtEnd, 12u); // the tick at which more than 10 ticks have been counted
    EXPECT_EQ(Host.TuneLength, 0x7FFFFFFF);
}

TEST_F(OutputTest, NoEndOfTuneWithoutLengthOrWhileStopped) {
    Host.TuneLength = 0;
    Render(882 * 30);
    EXPECT_EQ(Finished, 0);
    Host.TuneLength = 5;
    Host.Playing = 0;
    Host.FadeOutStep = 1e-6f;
    Render(882 * 30);
    EXPECT_EQ(Finished, 0);
    EXPECT_EQ(Host.TuneLength, 5);
}

TEST_F(OutputTest, FadeInRampsTheGain) {
    Settle();
    ConstantLevel(15);
    Host.FadeLevel = 0.0f;
    Host.FadeInStep = 0.001f;
    const auto left = Left(Render(1500));
    float fade = 0;
    int first = 0;
    for (int f = 0; f < 1500; ++f) {
        fade = std::min(fade + 0.001f, 1.0f);
        const int level = int(3 * 8191 * double(fade));
        if (f == 0) first = level;
        ASSERT_EQ(left[f] - left[0], level - first) << f;
    }
    EXPECT_EQ(Host.FadeLevel, 1.0f);
}

TEST_F(OutputTest, FadeOutStopsAtZeroAndSilencesButTicksGoOn) {
    Settle();
    ConstantLevel(15);
    SetVector(0x110, 0x20110); // Timer D at 2400 Hz
    M->MfpRegisters[0x09] = M->MfpRegisters[0x15] = 0x10;
    M->MfpRegisters[0x1D] = 0x01;
    R->RefreshTimers();
    Host.Playing = 0;
    Host.FadeLevel = 0.5f;
    Host.FadeOutStep = 0.001f;
    Render(600);
    EXPECT_EQ(Host.FadeLevel, 0.0f);
    Called.clear();
    const auto out = Render(44100);
    EXPECT_EQ(Host.FadeLevel, 0.0f);
    EXPECT_EQ(CallsOf(PlayAddress), 50u); // replay ticks still run
    EXPECT_EQ(CallsOf(0x20110), 0u);      // the rest of the frame does not
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_EQ(*lo, *hi);
}

class MasterVolume : public OutputTest, public ::testing::WithParamInterface<std::pair<float, int>> {};

TEST_P(MasterVolume, ScalesAndTheYmSumSaturates) {
    const auto [volume, level] = GetParam();
    Settle();
    ConstantLevel(15);
    Host.MasterVolume = volume;
    const auto out = Render(882);
    // After silence the DC estimate of a constant level v is v / 2, so the output is v - v / 2.
    for (int16_t s : out) ASSERT_EQ(s, level - level / 2);
}

// 3 x 8191 x 2 is beyond 16 bits.
INSTANTIATE_TEST_SUITE_P(Volumes, MasterVolume,
                         ::testing::Values(std::pair{0.5f, 12286}, std::pair{1.0f, 24573},
                                           std::pair{2.0f, 32767}));

// A long loud stretch leaves a DC estimate near full scale; a buffer that is mostly loud with
// short silent gaps then puts the gaps far below zero, where anything added must clip at
// -32768 rather than wrap to large positive values.
class ClippingTest : public OutputTest {
  protected:
    void LoudWithGaps() {
        R->ReplayRate = 1000; // a tick every 44 frames
        Host.MasterVolume = 2.0f;
        ConstantLevel(15);
        for (int i = 0; i < 20; ++i) Render(882);
        int tick = 0;
        Routines[PlayAddress] = [this, tick]() mutable {
            M->YmRegisters[7] = 0x3F;
            const uint8_t v = tick++ % 10 == 5 ? 0 : 15;
            M->YmRegisters[8] = M->YmRegisters[9] = M->YmRegisters[10] = v;
        };
    }
};

TEST_F(ClippingTest, DmaSumClipsInsteadOfWrapping) {
    LoudWithGaps();
    for (uint32_t i = 0; i < 16; ++i) PokeByte(0x50000 + i, 0x80);
    uint8_t* r = M->DmaRegisters;
    r[0x03] = 0x05, r[0x05] = 0, r[0x07] = 0;
    r[0x0F] = 0x05, r[0x11] = 0, r[0x13] = 0x10;
    r[0x21] = 0x03;
    BusByte(0xFF8901, 3);
    const auto out = Render(882);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(out[i], 0) << i;
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
}

TEST_F(ClippingTest, FilterOutputClipsInsteadOfWrapping) {
    LoudWithGaps();
    R->FilterOn = 1;
    R->Resonance = 1.0f; // overshoots at the edges of the gaps
    R->Cutoff = 0.3f;
    const auto out = Left(Render(882));
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_EQ(*lo, -32768);
    EXPECT_LT(*hi, 16000);
}

TEST_F(OutputTest, DcRemovalCentresAConstantLevel) {
    ConstantLevel(12);
    for (int i = 0; i < 20; ++i) Render(882);
    const auto out = Render(882);
    // The estimate carried into each buffer's sum adds 1/882 of the level.
    for (int16_t s : out) ASSERT_NEAR(s, -7050 / 882, 1);
    EXPECT_EQ(out[0], out[1]); // the YM part is mono
}

TEST_F(OutputTest, BufferSizesOutsideTheContractAreCut) {
    std::vector<int16_t> buffer(2 * 44100 + 8, 0x1234);
    R->Render(buffer.data(), 4 * 44100 + 16); // more than a second: one second
    EXPECT_EQ(buffer[2 * 44100], 0x1234);
    EXPECT_NE(buffer[2 * 44100 - 1], 0x1234);
    std::fill(buffer.begin(), buffer.end(), 0x1234);
    R->Render(buffer.data(), 3); // less than a frame: nothing
    EXPECT_EQ(buffer[0], 0x1234);
    R->Render(buffer.data(), 6); // one frame and a half: one frame
    EXPECT_NE(buffer[1], 0x1234);
    EXPECT_EQ(buffer[2], 0x1234);
}

TEST_F(OutputTest, AFailedRoutineStopsPlayingAndFadesOut) {
    ConstantLevel(15);
    Render(882);
    Host.FadeOutStep = 0.01f;
    fakecpu::SetRunScript([](int32_t budget) {
        fakecpu::Charge(uint32_t(budget)); // never returns
        return CpuRunNormal;
    });
    Render(882);
    EXPECT_EQ(Host.Playing, 0);
    EXPECT_EQ(Host.EmulationError, 1);
    EXPECT_EQ(Host.FadeLevel, 0.0f);
    const auto out = Render(882); // the machine refuses further runs; rendering goes on
    EXPECT_EQ(out.front(), out.back());
}

TEST_F(OutputTest, ResetStartsATuneAfresh) {
    ConstantLevel(15);
    Render(5000);
    R->Reset();
    EXPECT_EQ(R->TickCount, 0);
    EXPECT_EQ(R->TickCountdown, 0);
    EXPECT_EQ(R->DcSum, 4095);
    EXPECT_EQ(R->DcPrev, 0);
    EXPECT_EQ(R->EnvelopePeriod, 1);
    EXPECT_EQ(R->CpuCycles, 0u);
    Called.clear();
    Render(1);
    EXPECT_EQ(CallsOf(PlayAddress), 1u); // a tick right away
}

} // namespace

namespace {

// Replay ticks fall on exact frames: the play routine toggles channel A each tick.
TEST_F(OutputTest, TicksLandOnExactFrames) {
    for (int32_t rate : {50, 60, 200, 150, 960}) {
        R->Reset();
        R->ReplayRate = rate;
        Routines[PlayAddress] = [this] {
            M->YmRegisters[7] = 0x3F;
            M->YmRegisters[8] ^= 0x0F;
        };
        M->YmRegisters[8] = 0;
        const auto left = Left(Render(5000));
        for (int f = 1; f < 5000; ++f) {
            // Tick k falls on the first frame at or after k / rate seconds.
            const int ticks = f * rate / 44100 + 1;
            const bool high = ticks % 2 == 1; // the first tick switches it on
            ASSERT_EQ(left[f] - left[0], high ? 0 : -8191) << rate << " Hz, frame " << f;
        }
    }
}

} // namespace
