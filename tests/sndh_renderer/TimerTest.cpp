// MFP timers: frequencies from the control and data registers, vectors, interrupt delivery.
#include "RendererFixture.h"

namespace {

using sndh::SndhRenderer;

class TimerTest : public RendererTest {
  protected:
    // Indexes MfpRegisters by the offset from 0xFFFA00, so 0xFFFA19 is element 0x19.
    uint8_t& Mfp(uint32_t address) { return M->MfpRegisters[address - 0xFFFA00]; }
    // Writes the same bits to 0xFFFA07 and 0xFFFA13, because a timer counts as running only when
    // its bit is set in both; bit 5 is Timer A and bit 0 Timer B, so 0x21 enables both.
    void EnableA(uint8_t bits) { Mfp(0xFFFA07) = Mfp(0xFFFA13) = bits; }
    // The same for 0xFFFA09 and 0xFFFA15, where bit 5 is Timer C and bit 4 Timer D.
    void EnableB(uint8_t bits) { Mfp(0xFFFA09) = Mfp(0xFFFA15) = bits; }
};

// The MFP clock 2457600 Hz divided by each prescaler: 4, 10, 16, 50, 64, 100, 200.
constexpr double Divided[8] = {0, 614400, 245760, 153600, 49152, 38400, 24576, 12288};

struct TimerCase {
    int Timer;         // SndhRenderer::TimerIndex
    uint8_t Prescaler; // 1-7
    uint8_t Data;      // 0 counts 256
};
void PrintTo(const TimerCase& c, std::ostream* os) {
    *os << "timer "
        << "ABCD"[c.Timer] << " prescaler " << int(c.Prescaler) << " data " << int(c.Data);
}

class TimerFrequency : public TimerTest, public ::testing::WithParamInterface<TimerCase> {};

// Enables all four timers but programs only the chosen one, so the other three must read exactly
// 0; C and D share 0xFFFA1D, C in the high nibble. Prescaler 5 with data 192 gives 38400 / 192 =
// 200 Hz, and data 0 gives 38400 / 256 = 150 Hz.
TEST_P(TimerFrequency, ClockOverPrescalerOverData) {
    const TimerCase c = GetParam();
    EnableA(0x21);
    EnableB(0x30);
    switch (c.Timer) {
    case SndhRenderer::TimerA:
        Mfp(0xFFFA19) = c.Prescaler;
        Mfp(0xFFFA1F) = c.Data;
        break;
    case SndhRenderer::TimerB:
        Mfp(0xFFFA1B) = c.Prescaler;
        Mfp(0xFFFA21) = c.Data;
        break;
    case SndhRenderer::TimerC:
        Mfp(0xFFFA1D) = uint8_t(c.Prescaler << 4);
        Mfp(0xFFFA23) = c.Data;
        break;
    case SndhRenderer::TimerD:
        Mfp(0xFFFA1D) = c.Prescaler;
        Mfp(0xFFFA25) = c.Data;
        break;
    }
    R->RefreshTimers();
    const double expected = Divided[c.Prescaler] / (c.Data == 0 ? 256 : c.Data);
    for (int t = 0; t < 4; ++t) EXPECT_DOUBLE_EQ(R->TimerFrequency[t], t == c.Timer ? expected : 0.0) << t;
}

// 4 timers x 7 prescalers x 3 data values = 84 rows: data 1 is the fastest count and 0 the wrap to
// 256.
std::vector<TimerCase> AllPrescalers() {
    std::vector<TimerCase> cases;
    for (int timer = 0; timer < 4; ++timer)
        for (uint8_t prescaler = 1; prescaler <= 7; ++prescaler)
            for (uint8_t data : {1, 192, 0}) cases.push_back({timer, prescaler, data});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, TimerFrequency, ::testing::ValuesIn(AllPrescalers()));

// 0x50 puts prescaler 5 in Timer C's nibble: 38400 / 192 = 200 Hz. The vector is not set here, so
// it is the one the fixture's table already holds.
TEST_F(TimerTest, KnownRates) {
    EnableB(0x20);
    Mfp(0xFFFA1D) = 0x50; // the system's Timer C: prescaler 64, data 192
    Mfp(0xFFFA23) = 0xC0;
    R->RefreshTimers();
    EXPECT_DOUBLE_EQ(R->TimerFrequency[SndhRenderer::TimerC], 200.0);
    EXPECT_EQ(R->Vector[SndhRenderer::VectorTimerC], 0x500u); // the system's RTE
}

// Each slot gets a distinct handler so a swapped slot shows. Only A and B run, yet C and D still
// report theirs.
TEST_F(TimerTest, VectorsAreReadFromTheExceptionTable) {
    SetVector(0x110, 0x20110);
    SetVector(0x114, 0x20114);
    SetVector(0x120, 0x20120);
    SetVector(0x134, 0x20134);
    SetVector(0x13C, 0x2013C);
    EnableA(0x21);
    Mfp(0xFFFA19) = 1;
    Mfp(0xFFFA1B) = 1;
    R->RefreshTimers();
    EXPECT_EQ(R->Vector[SndhRenderer::VectorTimerD], 0x20110u); // kept while stopped
    EXPECT_EQ(R->Vector[SndhRenderer::VectorTimerC], 0x20114u);
    EXPECT_EQ(R->Vector[SndhRenderer::VectorTimerB], 0x20120u);
    EXPECT_EQ(R->Vector[SndhRenderer::VectorTimerA], 0x20134u);
    EXPECT_EQ(R->Vector[SndhRenderer::VectorInput7], 0x2013Cu);
}

// Three ways of not running: an enable bit without its mask bit (or the reverse), both bits with
// prescaler 0, and Timer B's bit 3 alone. The first case also clears A's and B's vectors to 0.
TEST_F(TimerTest, StoppedOrMaskedTimersHaveNoFrequency) {
    SetVector(0x134, 0x20134);
    SetVector(0x120, 0x20120);
    Mfp(0xFFFA19) = 5;
    Mfp(0xFFFA1B) = 5;
    Mfp(0xFFFA1D) = 0x55;
    // Enabled but masked, or masked but enabled: not running; A and B lose their routines.
    Mfp(0xFFFA07) = 0x21;
    // 0xFFFA07 holds A and B, 0xFFFA15 holds C and D, so no timer has both bits.
    Mfp(0xFFFA15) = 0x30;
    R->RefreshTimers();
    for (double frequency : R->TimerFrequency) EXPECT_EQ(frequency, 0.0);
    EXPECT_EQ(R->Vector[SndhRenderer::VectorTimerA], 0u);
    EXPECT_EQ(R->Vector[SndhRenderer::VectorTimerB], 0u);
    // Running bits set but the prescalers 0.
    EnableA(0x21);
    EnableB(0x30);
    Mfp(0xFFFA19) = Mfp(0xFFFA1B) = Mfp(0xFFFA1D) = 0;
    R->RefreshTimers();
    for (double frequency : R->TimerFrequency) EXPECT_EQ(frequency, 0.0);
    // Timer B in event-count mode (bit 3 alone) does not run.
    Mfp(0xFFFA1B) = 0x08;
    R->RefreshTimers();
    EXPECT_EQ(R->TimerFrequency[SndhRenderer::TimerB], 0.0);
}

// Control values 0x08, 0x09 and 0x0F give no frequency, yet unlike a masked timer, A keeps its
// vector.
TEST_F(TimerTest, TimerAInEventCountOrPulseModeKeepsItsRoutine) {
    SetVector(0x134, 0x20134);
    EnableA(0x20);
    for (uint8_t control : {0x08, 0x09, 0x0F}) {
        Mfp(0xFFFA19) = control;
        R->RefreshTimers();
        EXPECT_EQ(R->TimerFrequency[SndhRenderer::TimerA], 0.0) << int(control);
        EXPECT_EQ(R->Vector[SndhRenderer::VectorTimerA], 0x20134u) << int(control);
    }
}

// A: 38400 / 192 = 200 Hz. D: 3 in the low nibble is prescaler 16, so 153600 / 32 = 4800 Hz. Over
// 44100 frames the call counts equal these rates, while the play routine still gets its 50 calls.
TEST_F(TimerTest, RoutinesRunAtTheirFrequency) {
    SetVector(0x134, 0x20134); // A: 200 Hz
    SetVector(0x110, 0x20110); // D: 2457600 / 16 / 32 = 4800 Hz
    EnableA(0x20);
    EnableB(0x10);
    Mfp(0xFFFA19) = 5;
    Mfp(0xFFFA1F) = 192;
    Mfp(0xFFFA1D) = 3;
    Mfp(0xFFFA25) = 32;
    R->RefreshTimers();
    Render(44100);
    EXPECT_NEAR(double(CallsOf(0x20134)), 200, 1);
    EXPECT_NEAR(double(CallsOf(0x20110)), 4800, 1);
    EXPECT_EQ(CallsOf(PlayAddress), 50u);
}

// 614400 Hz is far above the frame rate, yet 1000 frames give exactly 1000 calls.
TEST_F(TimerTest, ATimerFiresAtMostOncePerFrame) {
    SetVector(0x110, 0x20110);
    EnableB(0x10);
    Mfp(0xFFFA1D) = 1; // 614400 Hz
    Mfp(0xFFFA25) = 1;
    R->RefreshTimers();
    Render(1000);
    EXPECT_EQ(CallsOf(0x20110), 1000u);
}

// Timer B runs at 614400 / 10 = 61440 Hz with a zero vector; since it is never called, every
// recorded call belongs to the play routine.
TEST_F(TimerTest, RoutineAtAddressZeroIsNeverCalled) {
    SetVector(0x120, 0); // Timer B running without a routine
    EnableA(0x01);
    Mfp(0xFFFA1B) = 1;
    Mfp(0xFFFA21) = 10;
    R->RefreshTimers();
    ASSERT_GT(R->TimerFrequency[SndhRenderer::TimerB], 0.0);
    Render(4410);
    EXPECT_EQ(CallsOf(0), 0u);
    EXPECT_EQ(Called.size(), CallsOf(PlayAddress));
}

// A starts at 614400 / 256 = 2400 Hz, but its first call clears A's bits and starts B at 12288 /
// 256 = 48 Hz. No RefreshTimers follows, so the renderer itself must pick up the routine's
// register writes.
TEST_F(TimerTest, RoutinesReprogramTheTimers) {
    // Timer A's routine stops Timer A and starts Timer B, as a replay's chained timers do.
    SetVector(0x134, 0x20134);
    SetVector(0x120, 0x20120);
    EnableA(0x20);
    Mfp(0xFFFA19) = 1;
    Mfp(0xFFFA1F) = 0;
    Routines[0x20134] = [this] {
        EnableA(0x01);
        Mfp(0xFFFA1B) = 7;
        Mfp(0xFFFA21) = 0; // 48 Hz
    };
    R->RefreshTimers();
    Render(44100);
    EXPECT_EQ(CallsOf(0x20134), 1u);
    EXPECT_NEAR(double(CallsOf(0x20120)), 48, 1);
}

// D runs at 2400 Hz. The routine samples the fake core's context during the interrupt: status
// 0x2700, stack 0x100000 and a run budget of 16000 cycles, which is two milliseconds at 8000
// cycles per millisecond.
TEST_F(TimerTest, InterruptsRunWithInterruptsMaskedWithinTwoMilliseconds) {
    SetVector(0x110, 0x20110);
    EnableB(0x10);
    Mfp(0xFFFA1D) = 1;
    Mfp(0xFFFA25) = 0;
    uint16_t sr = 0;
    uint32_t sp = 0;
    Routines[0x20110] = [&] {
        sr = fakecpu::Active().Sr;
        sp = fakecpu::Active().A[7];
    };
    R->RefreshTimers();
    Render(100);
    EXPECT_EQ(sr, 0x2700);
    EXPECT_EQ(sp, 0x100000u);
    EXPECT_EQ(fakecpu::Calls().Budgets.back(), 2 * 8000);
}

// Timer D runs at 48 Hz. CpuCycles stays 0 through 4409 frames and is set on the 4410th, to
// CyclesPerCall for each recorded call plus 44 for each interrupt entry; the machine's
// CycleCounter is then back at 0.
TEST_F(TimerTest, CpuLoadCountsRoutineCyclesAndInterruptEntries) {
    SetVector(0x110, 0x20110);
    EnableB(0x10);
    Mfp(0xFFFA1D) = 7; // 48 Hz
    Mfp(0xFFFA25) = 0;
    R->RefreshTimers();
    M->CycleCounter = 0;
    Render(4409);
    EXPECT_EQ(R->CpuCycles, 0u);
    Render(1);
    const uint32_t timerCalls = uint32_t(CallsOf(0x20110));
    EXPECT_EQ(R->CpuCycles, uint32_t(Called.size()) * CyclesPerCall + timerCalls * 44);
    EXPECT_EQ(M->CycleCounter, 0u);
}

} // namespace

namespace {

// The frame of every interrupt shows in the output: the routine toggles channel A between
// silence and full volume. Long buffers (synthesised in runs between interrupts) must switch
// at exactly the frames that stepping frame by frame gives.
TEST_F(TimerTest, InterruptsLandOnTheFramesOfFrameByFrameStepping) {
    // A: 12288 / 77 = 159.6 Hz, one interrupt every 276.4 frames. Each timer call flips register 8
    // between 0 and 15, so the left channel jumps by 8191 from its first frame.
    SetVector(0x134, 0x20134);
    EnableA(0x20);
    Mfp(0xFFFA19) = 7; // 2457600 / 200 / 77 = 159.6 Hz
    Mfp(0xFFFA1F) = 77;
    Routines[PlayAddress] = [this] { M->YmRegisters[7] = 0x3F; };
    Routines[0x20134] = [this] { M->YmRegisters[8] ^= 0x0F; };
    R->RefreshTimers();
    const auto left = Left(Render(20000));

    const double step = 2457600.0 / 200 / 77 / 44100;
    double phase = 0;
    bool high = false;
    int checked = 0;
    for (int f = 0; f < 20000; ++f) {
        phase += step;
        // Subtracting 1 keeps the fractional remainder, so no drift builds up over the run.
        if (phase >= 1.0) {
            phase -= 1.0;
            high = !high;
            ++checked;
        }
        ASSERT_EQ(left[f] - left[0], high ? 8191 : 0) << "frame " << f;
    }
    // About 72 toggles fit in 20000 frames, so more than 70 shows the timer kept firing
    // throughout.
    EXPECT_GT(checked, 70);
}

} // namespace
