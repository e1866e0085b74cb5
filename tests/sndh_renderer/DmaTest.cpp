// STE DMA sound: stepping through the frame, mono and stereo, looping, frame-end interrupts,
// and frames that lie partly or wholly outside the RAM.
#include "RendererFixture.h"

namespace {

using sndh::SndhRenderer;

class DmaTest : public RendererTest {
  protected:
    void SetUp() override {
        RendererTest::SetUp();
        Settle(); // YM silent and the DC estimate at 0: the output is the DMA sound alone
    }
    void SetFrame(uint32_t start, uint32_t end) {
        uint8_t* r = M->DmaRegisters;
        r[0x03] = uint8_t(start >> 16), r[0x05] = uint8_t(start >> 8), r[0x07] = uint8_t(start);
        r[0x0F] = uint8_t(end >> 16), r[0x11] = uint8_t(end >> 8), r[0x13] = uint8_t(end);
    }
    void Start(uint8_t mode, uint8_t control) {
        M->DmaRegisters[0x21] = mode;
        BusByte(0xFF8901, 0);
        BusByte(0xFF8901, control);
    }
    // Sample bytes 1, 2, 3, ... from address.
    void Ramp(uint32_t address, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) PokeByte(address + i, uint8_t(1 + i % 100));
    }
    uint8_t& Mfp(uint32_t address) { return M->MfpRegisters[address - 0xFFFA00]; }
};

struct StepCase {
    uint8_t Mode; // bits 0-1 rate, bit 7 mono
    double Rate;
};
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << "mode " << int(c.Mode);
}

class DmaStepping : public DmaTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(DmaStepping, PlaysTheFrameBytesInOrder) {
    const StepCase c = GetParam();
    const bool mono = c.Mode & 0x80;
    Ramp(0x50000, 0x8000);
    SetFrame(0x50000, 0x58000);
    Start(c.Mode, 1);
    const auto out = Render(4000);
    // The phase counts 1/44100 of a sample, so every rate steps it exactly.
    uint32_t phase = 0;
    uint32_t position = 0;
    for (int f = 0; f < 4000; ++f) {
        const int left = 31 * (1 + position % 100);
        const int right = mono ? left : 31 * (1 + (position + 1) % 100);
        ASSERT_EQ(out[2 * f], left) << f;
        ASSERT_EQ(out[2 * f + 1], right) << f;
        phase += uint32_t(c.Rate);
        const uint32_t j = phase / 44100;
        phase %= 44100;
        position += mono ? j : 2 * j;
    }
    EXPECT_EQ(M->DmaPosition, position);
}

INSTANTIATE_TEST_SUITE_P(Modes, DmaStepping,
                         ::testing::Values(StepCase{0x80, 6258}, StepCase{0x81, 12517}, StepCase{0x82, 25033},
                                           StepCase{0x83, 50066}, StepCase{0x00, 6258},
                                           StepCase{0x03, 50066}));

TEST_F(DmaTest, SamplesAreSignedBytesScaledTo31) {
    PokeByte(0x50000, 0x80);
    PokeByte(0x50001, 0x7F);
    SetFrame(0x50000, 0x50002);
    Start(0x00, 1);
    const auto out = Render(1);
    EXPECT_EQ(out[0], -128 * 31);
    EXPECT_EQ(out[1], 127 * 31);
}

TEST_F(DmaTest, AFramePlayedOnceStopsWithoutInterrupts) {
    Ramp(0x50000, 16);
    SetFrame(0x50000, 0x50010);
    SetVector(0x13C, 0x2013C);
    Mfp(0xFFFA07) = Mfp(0xFFFA13) = 0x80;
    Start(0x83, 1); // no loop bit
    const auto out = Render(100);
    EXPECT_EQ(M->DmaRegisters[1], 0);
    EXPECT_EQ(CallsOf(0x2013C), 0u);
    EXPECT_NE(out[0], 0);
    for (int f = 20; f < 100; ++f) EXPECT_EQ(out[2 * f], 0) << f;
}

TEST_F(DmaTest, LoopingFramesRestartFromTheRegistersAsTheyAreThen) {
    Ramp(0x50000, 16);
    for (uint32_t i = 0; i < 16; ++i) PokeByte(0x60000 + i, uint8_t(-1 - int(i)));
    SetFrame(0x50000, 0x50010);
    Start(0x83, 3);
    // The routine changes the frame registers while a frame plays; the next frame takes them.
    SetFrame(0x60000, 0x60010);
    const auto out = Render(40);
    EXPECT_EQ(out[0], 31);
    bool second = false;
    for (int f = 0; f < 40; ++f) second |= out[2 * f] < 0;
    EXPECT_TRUE(second);
    EXPECT_EQ(M->DmaFrameStart, M->MainRam + 0x60000);
    EXPECT_EQ(M->DmaRegisters[1], 3);
}

TEST_F(DmaTest, FrameEndsCallInput7EveryTimeAndTimerAEveryNthTime) {
    Ramp(0x50000, 16);
    SetFrame(0x50000, 0x50010); // 16 mono bytes at 6258 Hz: 391 frame ends a second
    SetVector(0x13C, 0x2013C);
    SetVector(0x134, 0x20134);
    Mfp(0xFFFA07) = Mfp(0xFFFA13) = 0xA0;
    Mfp(0xFFFA19) = 0x08; // event count
    Mfp(0xFFFA1F) = 3;
    uint16_t timerSr = 0;
    Routines[0x20134] = [&] { timerSr = fakecpu::Active().Sr; };
    R->RefreshTimers();
    Start(0x80, 3);
    Render(44100);
    EXPECT_NEAR(double(CallsOf(0x2013C)), 6258.0 / 16, 1);
    EXPECT_EQ(CallsOf(0x20134), CallsOf(0x2013C) / 3);
    EXPECT_EQ(timerSr, 0x2000);
    EXPECT_EQ(R->TimerFrequency[SndhRenderer::TimerA], 0.0);
}

TEST_F(DmaTest, EventCountOfZeroMeans256FrameEnds) {
    Ramp(0x50000, 16);
    SetFrame(0x50000, 0x50010);
    SetVector(0x134, 0x20134);
    Mfp(0xFFFA07) = Mfp(0xFFFA13) = 0x20;
    Mfp(0xFFFA19) = 0x08;
    Mfp(0xFFFA1F) = 0;
    R->RefreshTimers();
    Start(0x80, 3);
    // At 6258 Hz a frame of 16 bytes ends every 112.75 output frames.
    Render(uint32_t(255.5 * 16 * 44100 / 6258));
    EXPECT_EQ(CallsOf(0x20134), 0u);
    Render(100);
    EXPECT_EQ(CallsOf(0x20134), 1u);
}

TEST_F(DmaTest, TheSystemsEmptyInput7VectorIsNotCalled) {
    Ramp(0x50000, 16);
    SetFrame(0x50000, 0x50010);
    Mfp(0xFFFA07) = Mfp(0xFFFA13) = 0x80; // enabled, but $13C holds 0
    Start(0x83, 3);
    Render(4410);
    EXPECT_EQ(CallsOf(0), 0u);
    EXPECT_EQ(Called.size(), CallsOf(PlayAddress));
}

TEST_F(DmaTest, EmptyAndInvertedFramesPlaySilence) {
    Ramp(0x50000, 0x100);
    SetVector(0x13C, 0x2013C);
    Mfp(0xFFFA07) = Mfp(0xFFFA13) = 0x80;
    for (auto [start, end] : {std::pair{0x50000u, 0x50000u}, std::pair{0x50080u, 0x50000u}}) {
        SetFrame(start, end);
        Start(0x03, 3);
        Called.clear();
        const auto out = Render(882);
        for (int16_t s : out) ASSERT_EQ(s, 0);
        EXPECT_EQ(M->DmaPosition, 0u);
        EXPECT_EQ(CallsOf(0x2013C), 882u); // such a frame ends at every step
    }
}

// Frame addresses are 24 bits wide but the RAM is 1 MB: nothing beyond it is ever played.
TEST_F(DmaTest, FramesNeverReachPastTheRam) {
    for (uint32_t i = 0; i < 64; ++i) M->SecondRam[i] = 0x55; // what lies behind MainRam
    Ramp(0xFFFF0, 16);
    SetFrame(0xFFFF0, 0xFFFFFE); // the end is clamped to the end of the RAM
    Start(0x03, 3);
    auto out = Render(4410);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(out[i], 31 * 16) << i;
    bool last = false;
    for (size_t i = 0; i < out.size(); ++i) last |= out[i] == 31 * 16;
    EXPECT_TRUE(last);

    SetFrame(0x800000, 0x900000); // wholly outside: an empty frame at the end of the RAM
    Start(0x03, 3);
    out = Render(882);
    for (int16_t s : out) ASSERT_EQ(s, 0);
}

TEST_F(DmaTest, MuteDSilencesOnlyTheDmaSound) {
    Ramp(0x50000, 0x100);
    SetFrame(0x50000, 0x50100);
    Start(0x83, 3);
    Host.ChannelMute[3] = 1;
    auto out = Render(882);
    for (int16_t s : out) ASSERT_EQ(s, 0);
    Host.ChannelMute[3] = 0;
    Host.ChannelMute[0] = Host.ChannelMute[1] = Host.ChannelMute[2] = 1;
    out = Render(10);
    EXPECT_NE(out[0], 0);
}

TEST_F(DmaTest, DmaVolumeFollowsFadeAndMasterVolume) {
    PokeByte(0x50000, 100);
    PokeByte(0x50001, 100);
    SetFrame(0x50000, 0x50002);
    Start(0x00, 3);
    Host.MasterVolume = 0.5f;
    const auto out = Render(1);
    EXPECT_EQ(out[0], 1550);
}

} // namespace

namespace {

// A short looping frame ends many times per buffer: every frame end falls on the frame that
// stepping frame by frame gives, and the next frame starts at its first byte.
TEST_F(DmaTest, LoopingFramesEndOnExactFrames) {
    for (uint32_t i = 0; i < 37; ++i) PokeByte(0x50000 + i, uint8_t(1 + i));
    SetFrame(0x50000, 0x50025); // 37 bytes, mono
    Start(0x83, 3);
    const auto out = Render(5000);
    uint32_t phase = 0, position = 0;
    for (int f = 0; f < 5000; ++f) {
        ASSERT_EQ(out[2 * f], int(31 * (1 + position))) << f;
        phase += 50066;
        position += phase / 44100;
        phase %= 44100;
        if (position >= 37) position = 0;
    }
}

} // namespace
