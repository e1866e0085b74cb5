#include "SndhRenderer.h"

#include "SndhTables.h"
#include "machine/DmaSoundRegisters.h"
#include "machine/EmuMachine.h"
#include "machine/MfpRegisters.h"
#include "machine/YmRegisters.h"
#include "platform/win/SharedField.h"
#include "plugins/common/PluginApi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace sndh {
namespace {

// The MFP vectors in the order of VectorIndex.
constexpr uint32_t VectorAddress[5] = {mfp::TimerDVector, mfp::TimerCVector, mfp::TimerBVector,
                                       mfp::TimerAVector, mfp::Input7Vector};

constexpr uint16_t SrInterruptsOff = 0x2700;
constexpr uint16_t SrInterruptsOn = 0x2000;
constexpr uint32_t PlayBudgetMs = 3000;
constexpr uint32_t TimerBudgetMs = 2;
constexpr uint32_t FrameEndBudgetMs = 200;
constexpr uint32_t CyclesPerInterrupt = 44; // exception entry and RTE, not seen by the core's count
constexpr int32_t CpuSampleFrames = 4410;   // 0.1 s
constexpr int32_t NoiseRange = 10238;       // noise peaks at 1.25 times full scale
constexpr int32_t DmaScale = 31;            // a signed byte to the YM's full scale
// The chip's tone is 125 kHz over its period. Periods up to this one lie above half the output
// rate, where they would only alias into audible whistles; they sound as period 1 (a constant
// half level) instead.
constexpr int UltrasonicPeriod = 125000 * 2 / SndhRenderer::SampleRateHz;
static_assert(UltrasonicPeriod == 5);

int16_t Saturate(int64_t value) {
    return int16_t(
        std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Truncates towards zero and saturates; not-a-number gives silence.
int16_t SaturateFloat(double value) {
    if (!(value == value)) return 0;
    return int16_t(std::clamp(value, -32768.0, 32767.0));
}

// The fractional part of a non-negative value.
double Fraction(double value) {
    return value - double(int64_t(value));
}

// The tone, noise and envelope generators count in fixed point, One being a whole unit (a half
// period of a tone, a noise step, an envelope step): the phases then step with integer
// additions, and their whole parts are a shift away.
constexpr uint64_t One = uint64_t(1) << 32;
constexpr uint64_t FractionMask = One - 1;

constexpr uint64_t FixedStep(double perFrame) {
    return uint64_t(perFrame * double(One) + 0.5);
}

// The level of a tone in the quarter period after an edge: from 3/4 of full scale up to full
// scale after the rising edge (phase 1), from 1/4 down to 0 after the falling edge (phase 0).
int32_t SmoothedEdge(uint64_t phase) {
    const double f = double(phase & FractionMask) / double(One);
    return int32_t((phase >= One ? 0.75 + f : 0.25 - f) * 8191);
}

// A tone phase count frames on at step s, as stepping frame by frame leaves it: a phase that
// reaches 2 One keeps only its fraction.
uint64_t TonePhaseAfter(uint64_t p, uint64_t s, uint32_t count) {
    if (count == 0) return p;
    // Below a half period per frame the phase never passes 3 One, so that the wrap takes 2 One
    // off: it moves on as a count modulo 2 One.
    if (s < One) return (p + count * s) % (2 * One);
    // From a whole period per frame on every frame wraps and keeps the fraction alone.
    if (s >= 2 * One) return (p + count * s) & FractionMask;
    for (uint32_t f = 0; f < count; ++f) {
        const uint64_t next = p + s;
        p = next >= 2 * One ? next & FractionMask : next;
    }
    return p;
}

// Adds int32_t(SmoothedEdge(phase) * scale) to n sums, the phase starting at p and stepping s
// within the quarter period after an edge. There the fraction stays below One / 4, so that the
// fractions of two frames at a time convert exactly from 32-bit lanes.
void FixedEdge(int32_t* sums, uint64_t p, uint64_t s, uint32_t n, double scale) {
    uint32_t i = 0;
#ifdef __SSE2__
    if (n >= 2) { // then s lies below One / 4
        const __m128d base = _mm_set1_pd(p >= One ? 0.75 : 0.25);
        const __m128d sign = _mm_set1_pd(p >= One ? 1.0 : -1.0);
        const uint32_t fraction = uint32_t(p & FractionMask), step = uint32_t(s);
        __m128i lanes = _mm_setr_epi32(int32_t(fraction), int32_t(fraction + step), 0, 0);
        const __m128i twoSteps = _mm_set1_epi32(int32_t(2 * step));
        for (; i + 2 <= n; i += 2) {
            const __m128d f = _mm_mul_pd(_mm_cvtepi32_pd(lanes), _mm_set1_pd(1.0 / double(One)));
            // 0.75 + f or 0.25 - f, as SmoothedEdge has it: adding -f is subtracting f.
            const __m128d level = _mm_add_pd(base, _mm_mul_pd(sign, f));
            const __m128i edge = _mm_cvttpd_epi32(_mm_mul_pd(level, _mm_set1_pd(8191.0)));
            const __m128i value = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(edge), _mm_set1_pd(scale)));
            const __m128i before = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + i));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(sums + i), _mm_add_epi32(before, value));
            lanes = _mm_add_epi32(lanes, twoSteps);
        }
    }
#endif
    for (; i < n; ++i) sums[i] += int32_t(SmoothedEdge(p + i * s) * scale);
}

// Steps a tone phase p (below 2 One) over count frames at step s in stretches of frames that
// sound one level: the halves of the square wave, and with edges also the quarter period after
// each edge (phases below One / 4, and above One below One + One / 4). edge(phase, first, n)
// takes the n frames from first of an edge's stretch, the first of them at phase (each step s
// on), and level(half, first, n) those of the other stretches. Returns the phase after the last
// frame.
template <class Edge, class Level>
uint64_t WalkTone(uint64_t p, uint64_t s, uint32_t count, bool edges, Edge edge, Level level) {
    constexpr uint64_t Quarter = One / 4;
    const auto inEdge = [edges](int half, uint64_t fraction) {
        return edges && fraction < Quarter && (half == 0 || fraction > 0);
    };
    if (s >= One) {
        // A stretch or more per frame: frame by frame.
        for (uint32_t f = 0; f < count; ++f) {
            const int half = int(p >> 32);
            if (inEdge(half, p & FractionMask))
                edge(p, f, 1);
            else
                level(half, f, 1);
            const uint64_t next = p + s;
            p = next >= 2 * One ? next & FractionMask : next;
        }
        return p;
    }
    for (uint32_t f = 0; f < count;) {
        const int half = int(p >> 32);
        const uint64_t fraction = p & FractionMask;
        const bool rising = inEdge(half, fraction);
        // The phase at One itself sounds the high level for its frame; the edge's quarter follows.
        const uint64_t end = rising              ? p - fraction + Quarter
                             : edges && p == One ? One + 1
                                                 : uint64_t(half + 1) * One;
        // Most runs are short: the division only when the stretch ends within the run.
        uint32_t n = count - f;
        if (uint64_t(n) * s >= end - p) n = uint32_t((end - p + s - 1) / s);
        if (rising)
            edge(p, f, n);
        else
            level(half, f, n);
        p += n * s;
        f += n;
        // Below a half period per frame a wrap takes 2 One off.
        if (p >= 2 * One) p -= 2 * One;
    }
    return p;
}

// An envelope position count frames on at step s, as stepping frame by frame leaves it: past the
// end of the second ramp a repeating shape starts again from the fraction of its position, a
// held one goes back to its last step.
uint64_t EnvelopePositionAfter(uint64_t position, uint64_t step, uint32_t count, bool repeats) {
    constexpr uint64_t End = EnvelopeSteps * One;
    while (count > 0 && step != 0) {
        if (uint64_t(count) * step < End - position) return position + count * step;
        const uint64_t toEnd = (End - position + step - 1) / step; // frames until a step reaches End
        count -= uint32_t(toEnd);
        if (repeats) {
            position = (position + toEnd * step) & FractionMask;
            continue;
        }
        // Held at the last step, it comes back there every cycle frames.
        const uint64_t cycle = (One + step - 1) / step;
        return (EnvelopeSteps - 1) * One + (count % cycle) * step;
    }
    return position;
}

// Zeroes the first count sums, inline: most runs are a few frames long.
void ClearSums(int32_t* sums, uint32_t count) {
#ifdef __SSE2__
    uint32_t f = 0;
    for (; f + 4 <= count; f += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + f), _mm_setzero_si128());
    switch (count - f) { // a loop here would become a call after all
    case 3:
        sums[f + 2] = 0;
        [[fallthrough]];
    case 2:
        sums[f + 1] = 0;
        [[fallthrough]];
    case 1:
        sums[f] = 0;
    }
#else
    std::fill(sums, sums + count, 0);
#endif
}

// The noise generator's seed after steps draws, each seed * 214013 + 2531011.
uint32_t SeedAfter(uint32_t seed, uint64_t steps) {
    uint32_t multiplier = 1, increment = 0;
    uint32_t a = 214013u, c = 2531011u; // one draw, then two, four, ...
    for (; steps != 0; steps >>= 1) {
        if (steps & 1) {
            multiplier *= a;
            increment = increment * a + c;
        }
        c *= a + 1;
        a *= a;
    }
    return seed * multiplier + increment;
}

// Noise steps per output frame by noise period (0 counts as 1).
constexpr std::array<uint64_t, 32> NoiseStep = [] {
    std::array<uint64_t, 32> steps{};
    for (int period = 0; period < 32; ++period)
        steps[period] = FixedStep(125000.0 / (period == 0 ? 1 : period) / 44100);
    return steps;
}();
// The DMA sound advances in whole samples; its phase counts 1/44100 of a sample, so that the
// rates (whole numbers of samples a second) step it exactly.
constexpr std::array<uint32_t, 4> DmaStep = dma::SampleRate;
constexpr uint32_t DmaPhaseOne = 44100;

// A timer's phase k frames on. Runs of frames and single frames step it with this one
// expression, so that a run ends exactly where frame-by-frame stepping would fire.
double TimerPhaseAfter(double phase, double step, uint32_t k) {
    return phase + double(k) * step;
}

// Frames the end of a buffer filters in one go.
constexpr uint32_t FilterChunk = 256;

// A filter's output as a sample: truncated, saturated, not-a-number as silence.
int16_t FilterOutput(float y) {
    return SaturateFloat(double(y) * 65536.0);
}

#ifdef __SSE2__
// The left samples of four frames less dc, saturated to 16 bits, in the low four lanes.
inline __m128i CentredLefts(const int16_t* frames, __m128i dcs) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames));
    const __m128i lefts = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    return _mm_packs_epi32(_mm_sub_epi32(lefts, dcs), _mm_setzero_si128());
}
#endif

#ifdef __SSE2__
// Four filter outputs as samples, as FilterOutput makes them. Scaling a float by 65536 is exact
// unless it overflows, and then the double's product saturates alike.
__m128i FourSamples(__m128 y) {
    __m128 v = _mm_mul_ps(y, _mm_set1_ps(65536.0f));
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_packs_epi32(_mm_cvttps_epi32(v), _mm_setzero_si128());
}
__m128i FourSamples(const float* y) {
    return FourSamples(_mm_loadu_ps(y));
}
#endif

// The filter over the left samples of n frames, with the result on both channels, four frames at
// a time: each four frames' inputs ((sample - dc), saturated, times 1/65535 in single precision)
// and samples (as FilterOutput makes them) are worked out beside the filter's chain of outputs
// (as Process steps it). Returns the frames done; the caller does the rest.
uint32_t FilterMonoFrames(SndhFilter& filter, int16_t* frames, int32_t dc, uint32_t n) {
    uint32_t k = 0;
#ifdef __SSE2__
    const float b0 = filter.b0, b1 = filter.b1, b2 = filter.b2, a1 = filter.a1, a2 = filter.a2;
    float x1 = filter.x1, x2 = filter.x2, y1 = filter.y1, y2 = filter.y2;
    const __m128i dcs = _mm_set1_epi32(std::clamp(dc, -32768, 32767));
    const __m128 scale = _mm_set1_ps(1.0f / 65535.0f);
    const auto step = [&](float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x;
        y2 = y1, y1 = y;
        return y;
    };
    for (; k + 4 <= n; k += 4) {
        const __m128i c16 = CentredLefts(frames + 2 * k, dcs);
        const __m128i c = _mm_srai_epi32(_mm_unpacklo_epi16(c16, c16), 16);
        const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(c), scale);
        const float o0 = step(_mm_cvtss_f32(x));
        const float o1 = step(_mm_cvtss_f32(_mm_shuffle_ps(x, x, 1)));
        const float o2 = step(_mm_cvtss_f32(_mm_shuffle_ps(x, x, 2)));
        const float o3 = step(_mm_cvtss_f32(_mm_shuffle_ps(x, x, 3)));
        const __m128i s = FourSamples(_mm_setr_ps(o0, o1, o2, o3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * k), _mm_unpacklo_epi16(s, s));
    }
    filter.x1 = x1, filter.x2 = x2;
    filter.y1 = y1, filter.y2 = y2;
#else
    (void)filter, (void)frames, (void)dc, (void)n;
#endif
    return k;
}

// The filter inputs of both channels of n frames, four at a time: (left sample - dc), saturated,
// plus the DMA sound's samples (when there is any), saturated, times 1/65535 in single
// precision. Returns the frames done; the caller does the rest.
uint32_t StereoInputs(const int16_t* frames, const int16_t* dma, int32_t dc, uint32_t n, float* left,
                      float* right) {
    uint32_t k = 0;
#ifdef __SSE2__
    const __m128i dcs = _mm_set1_epi32(std::clamp(dc, -32768, 32767));
    const __m128 scale = _mm_set1_ps(1.0f / 65535.0f);
    for (; k + 4 <= n; k += 4) {
        const __m128i c16 = CentredLefts(frames + 2 * k, dcs);
        __m128i both = _mm_unpacklo_epi16(c16, c16); // the centred sample on both channels
        if (dma != nullptr)
            both = _mm_adds_epi16(both, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dma + 2 * k)));
        const __m128i l = _mm_srai_epi32(_mm_slli_epi32(both, 16), 16), r = _mm_srai_epi32(both, 16);
        _mm_storeu_ps(left + k, _mm_mul_ps(_mm_cvtepi32_ps(l), scale));
        _mm_storeu_ps(right + k, _mm_mul_ps(_mm_cvtepi32_ps(r), scale));
    }
#else
    (void)frames, (void)dma, (void)dc, (void)n, (void)left, (void)right;
#endif
    return k;
}

// The filter outputs of both channels of n frames as samples, four frames at a time. Returns the
// frames done; the caller does the rest.
uint32_t StereoOutputs(const float* left, const float* right, uint32_t n, int16_t* frames) {
    uint32_t k = 0;
#ifdef __SSE2__
    for (; k + 4 <= n; k += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * k),
                         _mm_unpacklo_epi16(FourSamples(left + k), FourSamples(right + k)));
#else
    (void)left, (void)right, (void)n, (void)frames;
#endif
    return k;
}

// Runs two filters over the n inputs at xyLeft + 2 and xyRight + 2 and leaves their outputs
// there, as n calls of Process would, with the two feedback chains overlapping.
void RunFilters(SndhFilter& left, float* xyLeft, SndhFilter& right, float* xyRight, uint32_t n) {
    const float b0l = left.b0, b1l = left.b1, b2l = left.b2, a1l = left.a1, a2l = left.a2;
    const float b0r = right.b0, b1r = right.b1, b2r = right.b2, a1r = right.a1, a2r = right.a2;
    float x1l = left.x1, x2l = left.x2, y1l = left.y1, y2l = left.y2;
    float x1r = right.x1, x2r = right.x2, y1r = right.y1, y2r = right.y2;
    for (uint32_t k = 0; k < n; ++k) {
        const float xl = xyLeft[k + 2], xr = xyRight[k + 2];
        const float yl = b0l * xl + b1l * x1l + b2l * x2l - a1l * y1l - a2l * y2l;
        const float yr = b0r * xr + b1r * x1r + b2r * x2r - a1r * y1r - a2r * y2r;
        x2l = x1l, x1l = xl, y2l = y1l, y1l = yl;
        x2r = x1r, x1r = xr, y2r = y1r, y1r = yr;
        xyLeft[k + 2] = yl;
        xyRight[k + 2] = yr;
    }
    left.x1 = x1l, left.x2 = x2l, left.y1 = y1l, left.y2 = y2l;
    right.x1 = x1r, right.x2 = x2r, right.y1 = y1r, right.y2 = y2r;
}

} // namespace

SndhRenderer::SndhRenderer() {
    Reset();
}

void SndhRenderer::Attach(PluginHostInfo* host, EmuMachine* machine) {
    Host = host;
    Machine = machine;
}

void SndhRenderer::Reset() {
    FilterLeft.Reset();
    FilterRight.Reset();
    TickCount = 0;
    NoiseValue = 0;
    NoisePhase = 0;
    EnvelopePosition = 0;
    EnvelopePeriod = 1;
    std::fill(std::begin(TonePhase), std::end(TonePhase), 0);
    std::fill(std::begin(TimerPhase), std::end(TimerPhase), 0.0);
    DmaPhase = 0;
    EventCounter = 0;
    TickCountdown = 0;
    TicksInSecond = 0;
    CpuFrameCounter = 0;
    StoreShared(CpuCycles, 0u);
    DcSum = FullScale / 2;
    DcPrev = 0;
    NoiseSeed = 1;
    YmChanged = true;
}

void SndhRenderer::CallRoutine(uint32_t address, uint16_t sr, uint32_t milliseconds) {
    CpuContext& context = Machine->MainContext;
    context.Pc = address;
    context.A[7] = Machine->RamTop;
    context.Sr = sr;
    // A routine that does not return is reported by the machine itself; playing goes on and
    // fades out.
    Machine->RunMain(milliseconds);
    YmChanged = true;
}

void SndhRenderer::RefreshTimers() {
    if (!Machine) return;
    uint32_t vector[5];
    // RAM keeps each 68000 word with its bytes swapped, as the DMA sound reads it too.
    const uint8_t* ram = Machine->MainRam;
    for (int k = 0; k < 5; ++k) {
        const uint8_t* at = ram + VectorAddress[k];
        vector[k] = uint32_t(at[1]) << 24 | uint32_t(at[0]) << 16 | uint32_t(at[3]) << 8 | at[2];
    }
    const uint8_t* r = Machine->MfpRegisters;
    // Routines seldom touch the timers' registers: the frequencies and steps are worked out again
    // only when one of the registers they come from changed.
    const std::array<uint8_t, 11> settings = {r[mfp::Iera],  r[mfp::Imra], r[mfp::Ierb], r[mfp::Imrb],
                                              r[mfp::Tacr],  r[mfp::Tadr], r[mfp::Tbcr], r[mfp::Tbdr],
                                              r[mfp::Tcdcr], r[mfp::Tcdr], r[mfp::Tddr]};
    if (!TimerSettingsKnown || settings != TimerSettings) {
        TimerSettings = settings;
        TimerSettingsKnown = true;
        const uint8_t enabledA = r[mfp::Iera] & r[mfp::Imra];
        const uint8_t enabledB = r[mfp::Ierb] & r[mfp::Imrb];
        double frequency[4] = {};
        ClearedVectors = 0;

        // Timer A: in event-count and pulse modes it has no frequency, but keeps its routine for
        // the DMA frame ends it counts.
        if ((enabledA & mfp::TimerABit) && (r[mfp::Tacr] & mfp::ModeMask)) {
            if (!(r[mfp::Tacr] & mfp::TacrEventMode))
                frequency[TimerA] = mfp::DelayFrequency(r[mfp::Tacr], r[mfp::Tadr]);
        } else {
            ClearedVectors |= 1u << VectorTimerA;
        }
        if ((enabledA & mfp::TimerBBit) && (r[mfp::Tbcr] & mfp::PrescalerMask))
            frequency[TimerB] = mfp::DelayFrequency(r[mfp::Tbcr], r[mfp::Tbdr]);
        else
            ClearedVectors |= 1u << VectorTimerB;
        if ((enabledB & mfp::TimerCBit) && mfp::TimerCControl(r[mfp::Tcdcr]))
            frequency[TimerC] = mfp::DelayFrequency(mfp::TimerCControl(r[mfp::Tcdcr]), r[mfp::Tcdr]);
        if ((enabledB & mfp::TimerDBit) && mfp::TimerDControl(r[mfp::Tcdcr]))
            frequency[TimerD] = mfp::DelayFrequency(mfp::TimerDControl(r[mfp::Tcdcr]), r[mfp::Tddr]);

        ActiveTimers = 0;
        for (int k = 0; k < 4; ++k) {
            Frequency[k] = frequency[k];
            TimerStep[k] = frequency[k] / SampleRateHz;
            TimerFramesPerPeriod[k] = frequency[k] != 0 ? SampleRateHz / frequency[k] : 0;
            if (frequency[k] != 0) ActiveTimers |= 1u << k;
        }
    }
    for (int k = 0; k < 5; ++k) StoreShared(Vector[k], ClearedVectors >> k & 1 ? 0u : vector[k]);
    for (int k = 0; k < 4; ++k) StoreShared(TimerFrequency[k], Frequency[k]);
}

void SndhRenderer::ReplayTick() {
    EmuMachine& m = *Machine;
    int32_t calls = LoadShared(Host->PlayCallsPerTick);
    const int32_t rate = std::clamp(ReplayRate, 1, SampleRateHz);
    // The first call always happens, also while fading out.
    do {
        CallRoutine(m.LoadAddress + PlayOffset, SrInterruptsOff, PlayBudgetMs);
        RefreshTimers();
        const int32_t length = LoadShared(Host->TuneLength);
        if (TickCount > length && length != 0 && LoadShared(Host->Playing) == 1) {
            StoreShared(Host->TuneLength, 0x7FFFFFFF);
            if (TuneFinished) TuneFinished();
        }
        if (TickCount < std::numeric_limits<int32_t>::max()) ++TickCount;
        if (++TicksInSecond >= rate) {
            if (AddElapsedSeconds) AddElapsedSeconds(1);
            TicksInSecond = 0;
        }
    } while (--calls > 0 && LoadShared(Host->Playing) == 1);

    // Tone and envelope periods change only at replay ticks.
    const ym::State chip(m.YmRegisters);
    for (unsigned k = 0; k < 3; ++k) {
        int period = int(chip.TonePeriod(k));
        if (period <= UltrasonicPeriod) period = 1;
        TonePeriod[k] = int16_t(period);
        ToneStep[k] = FixedStep(250000.0 / period / SampleRateHz);
    }
    EnvelopePeriod = int32_t(chip.EnvelopePeriod());
    if (EnvelopePeriod == 0) EnvelopePeriod = 1;
    EnvelopeStep = FixedStep(250000.0 / EnvelopePeriod / SampleRateHz);
}

void SndhRenderer::RunTimers() {
    // A routine may start or stop the timers after it.
    for (int t = TimerA; t <= TimerD; ++t) {
        if (!(ActiveTimers >> t & 1)) continue;
        TimerPhase[t] = TimerPhaseAfter(TimerPhase[t], TimerStep[t], 1);
        if (TimerPhase[t] < 1.0) continue;
        TimerPhase[t] = Fraction(TimerPhase[t]);
        // Vector order is D, C, B, A.
        const uint32_t routine = Vector[VectorTimerA - t];
        if ((routine & 0xFFFFFF) == 0) continue; // nothing installed: calling 0 would run the reset vectors
        CallRoutine(routine, SrInterruptsOff, TimerBudgetMs);
        RefreshTimers();
        Machine->CycleCounter += CyclesPerInterrupt;
    }
}

// Takes what the sound chip's registers say for the frames until a routine runs again: only
// routines change them, so this runs after routine calls and at the start of a buffer.
void SndhRenderer::PrepareYm(const uint8_t* mute) {
    const ym::State chip(Machine->YmRegisters);
    if (Machine->YmEnvelopeRestart) {
        EnvelopePosition = 0;
        Machine->YmEnvelopeRestart = 0;
    }
    // Most routine calls leave what the synthesis takes from the chip as it was.
    YmSettings settings;
    static_assert(std::tuple_size_v<decltype(settings.Registers)> == ym::RegisterCount);
    std::copy_n(Machine->YmRegisters, ym::RegisterCount, settings.Registers.begin());
    std::copy_n(mute, 3, settings.Mute.begin());
    std::copy_n(TonePeriod, 3, settings.TonePeriod.begin());
    settings.Smooth = Smooth;
    settings.Level = {Level[0], Level[1]};
    settings.FullScale = FullScale;
    YmChanged = false;
    if (YmSettingsKnown && settings == PreparedYm) return;
    PreparedYm = settings;
    YmSettingsKnown = true;
    for (unsigned k = 0; k < 3; ++k) {
        YmChannel& channel = Channels[k];
        const unsigned level = chip.FixedLevel(k);
        channel.Mode = chip.ChannelMixer(k);
        channel.Envelope = chip.UsesEnvelope(k);
        channel.Scale = channel.Envelope ? 0.0 : Vol16[level];
        // Mutes act on the mix only: the tune's own register values stay as it wrote them.
        channel.Silent = mute[k] || (!channel.Envelope && level == 0);
        channel.Edges = channel.Mode == ym::NoiseOff && TonePeriod[k] > 1 && Smooth;
    }
    Shape = uint8_t(chip.Shape());
    // A noise period of 0 counts as 1.
    NoiseStepNow = NoiseStep[chip.NoisePeriod()];
    FixedLevels();
}

// The output of each channel with a fixed volume and without noise for the low and the high
// half of its square wave.
void SndhRenderer::FixedLevels() {
    for (int k = 0; k < 3; ++k) {
        YmChannel& channel = Channels[k];
        if (channel.Envelope || !(channel.Mode & ym::NoiseOff)) continue;
        for (int half = 0; half < 2; ++half) {
            int32_t v = FullScale; // neither tone nor noise: the volume alone sets the level
            if (channel.Mode == ym::NoiseOff) v = TonePeriod[k] <= 1 ? FullScale / 2 : Level[half];
            channel.Fixed[half] = int32_t(v * channel.Scale);
        }
    }
}

// Synthesises count frames of the sound chip with the registers as they stand (no routine runs
// in between) and writes each frame's sum to sums.
void SndhRenderer::YmRun(uint32_t count, int32_t* sums) {
    uint64_t phase[3] = {TonePhase[0], TonePhase[1], TonePhase[2]};
    const uint64_t step[3] = {ToneStep[0], ToneStep[1], ToneStep[2]};
    const int period[3] = {TonePeriod[0], TonePeriod[1], TonePeriod[2]};
    const YmChannel channels[3] = {Channels[0], Channels[1], Channels[2]};
    const uint8_t* shape = EnvelopeShape[Shape].data();
    const bool repeats = EnvelopeRepeats[Shape];
    const int32_t levels[2] = {Level[0], Level[1]};
    const int32_t full = FullScale;
    uint64_t noisePhase = NoisePhase;
    const uint64_t noiseStep = NoiseStepNow;
    int32_t noise = NoiseValue;
    uint32_t seed = NoiseSeed;
    uint64_t envelopePosition = EnvelopePosition;
    const uint64_t envelopeStep = EnvelopeStep;
    count = std::min(count, MaxRun);

    // Which generators some sounding channel hears; the others only move on.
    bool noiseHeard = false, envelopeHeard = false;
    for (int k = 0; k < 3; ++k) {
        const YmChannel& channel = channels[k];
        if (channel.Silent) continue;
        if (!channel.Envelope) {
            noiseHeard |= !(channel.Mode & ym::NoiseOff);
        } else {
            envelopeHeard = true;
            noiseHeard |= channel.Mode == ym::ToneOff || (channel.Mode == 0x00 && period[k] >= 2);
        }
    }

    // First the noise and envelope levels of every frame (each frame sounds the values from
    // before its own step), then each channel over all frames with its settings decided once.
    int32_t noiseAt[MaxRun];
    double envelopeAt[MaxRun];
    if (noiseHeard && noiseStep >= One) {
        // A draw after every frame.
        for (uint32_t f = 0; f < count; ++f) {
            noiseAt[f] = noise;
            seed = seed * 214013u + 2531011u;
            noise = int32_t((seed >> 16) & 0x7FFF) % NoiseRange;
        }
        noisePhase = (noisePhase + count * noiseStep) & FractionMask;
    } else if (noiseHeard) {
        // Stretches of frames that sound one value, each up to the step that reaches One.
        for (uint32_t f = 0; f < count;) {
            uint32_t n = count - f;
            if (uint64_t(n) * noiseStep >= One - noisePhase)
                n = uint32_t((One - noisePhase + noiseStep - 1) / noiseStep);
            std::fill(noiseAt + f, noiseAt + f + n, noise);
            f += n;
            noisePhase += n * noiseStep;
            if (noisePhase >= One) {
                seed = seed * 214013u + 2531011u;
                noise = int32_t((seed >> 16) & 0x7FFF) % NoiseRange;
                noisePhase -= One;
            }
        }
    } else {
        // Below one step per frame each step takes One off the phase; from one step on every
        // frame steps once.
        const uint64_t end = noisePhase + count * noiseStep;
        const uint64_t draws = noiseStep >= One ? count : end >> 32;
        noisePhase = end & FractionMask;
        if (draws > 0) {
            seed = SeedAfter(seed, draws);
            noise = int32_t((seed >> 16) & 0x7FFF) % NoiseRange;
        }
    }
    if (envelopeHeard) {
        // Stretches of frames up to the step that passes the end of the second ramp.
        constexpr uint64_t End = EnvelopeSteps * One;
        for (uint32_t f = 0; f < count;) {
            uint32_t n = count - f;
            if (uint64_t(n) * envelopeStep >= End - envelopePosition)
                n = uint32_t((End - envelopePosition + envelopeStep - 1) / envelopeStep);
            for (uint32_t i = 0; i < n; ++i)
                envelopeAt[f + i] = Vol32[shape[(envelopePosition + i * envelopeStep) >> 32]];
            f += n;
            envelopePosition += n * envelopeStep;
            if (envelopePosition >= End)
                envelopePosition = repeats ? envelopePosition & FractionMask : (EnvelopeSteps - 1) * One;
        }
    } else {
        envelopePosition = EnvelopePositionAfter(envelopePosition, envelopeStep, count, repeats);
    }

    ClearSums(sums, count);
    for (int k = 0; k < 3; ++k) {
        const YmChannel& channel = channels[k];
        const double scale = channel.Scale;
        uint64_t& p = phase[k];
        const uint64_t s = step[k];
        // A level that does not depend on the tone: value(frame) on every frame.
        const auto each = [&](auto value) {
            for (uint32_t f = 0; f < count; ++f) sums[f] += value(f);
            p = TonePhaseAfter(p, s, count);
        };
        // A level by the half of the square wave: level(half, first, n) adds to n frames from
        // first on; with edges, edge(phase, frame) adds to each frame of the quarter period after
        // an edge.
        const auto halves = [&](bool edges, auto edge, auto level) {
            p = WalkTone(p, s, count, edges, edge, level);
        };
        const auto noEdge = [](uint64_t, uint32_t, uint32_t) {};
        const auto constant = [sums](int32_t value) {
            return [sums, value](int, uint32_t first, uint32_t n) {
                for (uint32_t f = first; f < first + n; ++f) sums[f] += value;
            };
        };
        if (channel.Silent) {
            p = TonePhaseAfter(p, s, count);
        } else if (!channel.Envelope && !(channel.Mode & ym::NoiseOff)) {
            if (channel.Mode == 0x00)
                halves(false, noEdge, [&](int half, uint32_t first, uint32_t n) {
                    for (uint32_t f = first; f < first + n; ++f)
                        sums[f] += int32_t(((levels[half] + noiseAt[f]) / 2) * scale);
                });
            else
                each([&](uint32_t f) { return int32_t(noiseAt[f] * scale); });
        } else if (!channel.Envelope) {
            const int32_t fixed[2] = {channel.Fixed[0], channel.Fixed[1]};
            if (channel.Edges)
                halves(
                    true,
                    [&](uint64_t q, uint32_t first, uint32_t n) { FixedEdge(sums + first, q, s, n, scale); },
                    [&](int half, uint32_t first, uint32_t n) { constant(fixed[half])(half, first, n); });
            else if (fixed[0] == fixed[1])
                each([&](uint32_t) { return fixed[0]; });
            else
                halves(false, noEdge,
                       [&](int half, uint32_t first, uint32_t n) { constant(fixed[half])(half, first, n); });
        } else {
            const auto envelopeTimes = [&](int half, uint32_t first, uint32_t n) {
                for (uint32_t f = first; f < first + n; ++f) sums[f] += int32_t(envelopeAt[f] * levels[half]);
            };
            switch (channel.Mode) {
            case 0x00: // tone and noise
                if (period[k] >= 2)
                    halves(false, noEdge, [&](int half, uint32_t first, uint32_t n) {
                        for (uint32_t f = first; f < first + n; ++f)
                            sums[f] += int32_t(envelopeAt[f] * ((levels[half] + noiseAt[f]) / 2));
                    });
                else
                    each([&](uint32_t f) { return int32_t(envelopeAt[f] * full * 0.5); });
                break;
            case ym::ToneOff: // noise only
                each([&](uint32_t f) { return int32_t(envelopeAt[f] * noiseAt[f]); });
                break;
            case ym::NoiseOff: // tone only
                if (period[k] <= 1)
                    each([&](uint32_t f) { return int32_t(envelopeAt[f] * full * 0.5); });
                else if (Smooth)
                    halves(
                        true,
                        [&](uint64_t q, uint32_t first, uint32_t n) {
                            for (uint32_t f = first; f < first + n; ++f, q += s)
                                sums[f] += int32_t(envelopeAt[f] * SmoothedEdge(q));
                        },
                        envelopeTimes);
                else
                    halves(false, noEdge, envelopeTimes);
                break;
            default: // neither: the envelope alone sets the level
                each([&](uint32_t f) { return int32_t(envelopeAt[f] * full); });
                break;
            }
        }
    }

    std::copy(phase, phase + 3, TonePhase);
    NoisePhase = noisePhase;
    NoiseValue = noise;
    NoiseSeed = seed;
    EnvelopePosition = envelopePosition;
}

// Plays count frames of the DMA sound, handing each frame's samples (unscaled) to
// emit(frame, left, right); the caller makes sure that only the last of them can reach the end
// of the sound frame.
template <class Emit>
void SndhRenderer::DmaRun(uint32_t count, bool muted, Emit emit) {
    EmuMachine& m = *Machine;
    const uint8_t mode = m.DmaRegisters[dma::Mode];
    // Only bytes inside the frame are read, and the machine keeps frames inside MainRam; an
    // empty or inverted frame plays silence.
    const uint32_t length = DmaFrameLength();
    const uint32_t origin = m.DmaFrameStart ? uint32_t(m.DmaFrameStart - m.MainRam) : 0;
    const bool mono = mode & dma::Mono;
    const uint32_t step = DmaStep[mode & dma::RateMask];
    const uint32_t advance = mono ? 1 : 2;
    uint32_t phase = DmaPhase;
    uint32_t position = m.DmaPosition;
    auto sample = [&](uint32_t offset) {
        return offset < length ? int16_t(int8_t(m.MainRam[(origin + offset) ^ 1]) * DmaScale) : int16_t(0);
    };
    for (uint32_t f = 0; f < count; ++f) {
        int16_t l = 0, r = 0;
        if (!muted) {
            l = sample(position);
            r = mono ? l : sample(position + 1);
        }
        emit(f, l, r);
        // The rates lie below twice the output rate: a frame moves on one or two samples.
        phase += step;
        while (phase >= DmaPhaseOne) {
            phase -= DmaPhaseOne;
            position += advance;
        }
    }
    DmaPhase = phase;
    m.DmaPosition = position;
}

void SndhRenderer::DmaFrameEnd() {
    EmuMachine& m = *Machine;
    uint8_t* regs = m.DmaRegisters;
    if (!(regs[dma::Control] & dma::Loop)) {
        StoreShared(regs[dma::Control], 0); // played once: sound stops, no interrupt
        return;
    }
    const uint8_t* r = m.MfpRegisters;
    const uint8_t enabledA = r[mfp::Iera] & r[mfp::Imra];
    if ((enabledA & mfp::TimerABit) && (r[mfp::Tacr] & mfp::TacrEventMode)) {
        // Timer A counts frame ends; a data value of 0 counts 256 of them.
        if (++EventCounter == r[mfp::Tadr]) {
            EventCounter = 0;
            const uint32_t routine = Vector[VectorTimerA];
            if (routine & 0xFFFFFF) {
                CallRoutine(routine, SrInterruptsOn, FrameEndBudgetMs);
                RefreshTimers();
            }
        }
    }
    if (enabledA & mfp::Input7Bit) {
        const uint32_t routine = Vector[VectorInput7];
        if (routine & 0xFFFFFF) {
            CallRoutine(routine, SrInterruptsOff, FrameEndBudgetMs);
            RefreshTimers();
        }
    }
    // The next frame starts from the registers as they are now.
    m.StartDmaFrame();
}

// Frames from now on in which no routine runs but possibly at their edges: a replay tick at
// their start, the end of a DMA sound frame and a processor-load sample at their end; and no
// timer reaches its next interrupt. 0 when a timer interrupt is due in this very frame.
uint32_t SndhRenderer::QuietFrames(uint32_t limit, int32_t rate, uint32_t ahead) const {
    // The next tick falls due at the end of the last frame of the run.
    const int32_t countdown = TickCountdown - int32_t(ahead) * rate;
    const int32_t toSample = CpuSampleFrames - CpuFrameCounter - int32_t(ahead);
    if (ahead > 0 && (countdown <= 0 || toSample <= 0)) return 0;
    // The division only when the tick falls within the limit.
    uint32_t n = limit;
    if (int64_t(limit) * rate >= countdown)
        n = std::min(limit, uint32_t(std::max(1, (countdown + rate - 1) / rate)));
    n = std::min(n, uint32_t(std::max(1, toSample)));
    for (int t = TimerA; t <= TimerD && n > 0; ++t) {
        if (!(ActiveTimers >> t & 1)) continue;
        // Frames before the one that reaches 1.0.
        const double phase = TimerPhase[t], step = TimerStep[t];
        const double estimate = (1.0 - phase) * TimerFramesPerPeriod[t]; // checked below
        uint32_t quiet = estimate < 1 ? 0 : estimate > n ? n : uint32_t(estimate);
        while (quiet > 0 && TimerPhaseAfter(phase, step, quiet) >= 1.0) --quiet;
        while (quiet < n && TimerPhaseAfter(phase, step, quiet + 1) < 1.0) ++quiet;
        n = quiet;
    }
    if (n > 0 && (Machine->DmaRegisters[dma::Control] & dma::Play)) {
        // Up to the frame whose step reaches the end of the sound frame: its frame-end
        // interrupts run right after it, as they would frame by frame.
        const uint8_t mode = Machine->DmaRegisters[dma::Mode];
        const uint32_t length = DmaFrameLength();
        const uint32_t position = Machine->DmaPosition;
        if (position >= length) return ahead > 0 ? 0 : 1;
        const uint64_t perStep = mode & dma::Mono ? 1 : 2;
        const uint64_t steps = (length - position + perStep - 1) / perStep; // samples still to go
        const uint32_t step = DmaStep[mode & dma::RateMask];
        const uint64_t ending = (steps * DmaPhaseOne - DmaPhase + step - 1) / step;
        if (ending <= ahead) return 0;
        n = uint32_t(std::min<uint64_t>(n, ending - ahead));
    }
    return n;
}

// What a buffer works with: the host's settings as taken at its start, the fade as it moves,
// what the DC removal needs, and the sound of a run of frames before fade and volume.
struct SndhRenderer::BufferState {
    float Fade = 0;
    float FadeIn = 0, FadeOut = 0, Volume = 0;
    uint8_t Mute[4] = {};
    int32_t Rate = 1; // replay ticks per second, 1 to 44100
    int64_t DcSum = 0;
    bool DmaSound = false; // some frame of the buffer holds DMA sound
    int32_t Ym[MaxRun];
    int16_t DmaLeft[MaxRun], DmaRight[MaxRun];
};

void SndhRenderer::Render(int16_t* buffer, uint32_t byteCount) {
    const uint32_t frames = std::min(byteCount, MaxBufferBytes) / 4;
    if (frames == 0) return;
    if (!Host || !Machine) {
        std::fill(buffer, buffer + 2 * frames, int16_t(0));
        return;
    }
    // The configuration dialog may change these at any time; they take effect per buffer.
    const bool filterOn = LoadShared(FilterOn) != 0;
    const float cutoff = LoadShared(Cutoff);
    const float resonance = LoadShared(Resonance);
    Smooth = LoadShared(InterpolationOn) != 0;

    BufferState state = StartBuffer();
    YmChanged = true; // the mutes and the smoothing may have changed
    for (uint32_t f = 0; f < frames;) f += RenderRun(buffer + 2 * f, DmaScratch + 2 * f, frames - f, state);
    FinishBuffer(buffer, frames, state, filterOn, cutoff, resonance);
}

SndhRenderer::BufferState SndhRenderer::StartBuffer() const {
    BufferState state;
    state.Rate = std::clamp(ReplayRate, 1, SampleRateHz);
    state.Fade = LoadShared(Host->FadeLevel);
    state.FadeIn = LoadShared(Host->FadeInStep);
    state.FadeOut = LoadShared(Host->FadeOutStep);
    state.Volume = LoadShared(Host->MasterVolume);
    for (int k = 0; k < 4; ++k) state.Mute[k] = LoadShared(Host->ChannelMute[k]);
    state.DcSum = DcSum;
    return state;
}

// One run: either frames in which no routine runs, or a single frame in which one may. Writes
// the chip's sound to out (both channels alike) and the DMA sound to dmaOut; returns the
// frames done, at most limit.
uint32_t SndhRenderer::RenderRun(int16_t* out, int16_t* dmaOut, uint32_t limit, BufferState& state) {
    if (TickCountdown <= 0) {
        ReplayTick();
        TickCountdown += SampleRateHz;
    }
    const bool playing = LoadShared(Host->Playing) == 1;
    // The host sets the fade-out step before it clears Playing: a run that sees Playing cleared
    // takes the step again, so a tune's end fades and a cut cuts wherever in the buffer the
    // host's change lands.
    if (!playing) state.FadeOut = LoadShared(Host->FadeOutStep);

    const uint32_t quiet = QuietFrames(std::min(limit, MaxRun), state.Rate);
    uint32_t n = std::max(quiet, 1u);
    // While not playing the frames sound until the fade has reached 0.
    uint32_t sounding = n;
    if (!playing) {
        float level = state.Fade;
        for (sounding = 0; sounding < n && level > 0.0f; ++sounding)
            level = std::max(level - state.FadeOut, 0.0f);
    }
    if (sounding > 0) {
        AdvanceTimers(quiet, sounding);
        if (YmChanged) PrepareYm(state.Mute);
    }
    if (playing && state.Fade == 1.0f && state.FadeIn >= 0.0f) {
        if (quiet == 0) {
            // The frame whose timer routines just ran and the quiet frames after it sound as one
            // run: no routine runs between them, so they sound as two runs would.
            const uint32_t after = QuietFrames(std::min(limit, MaxRun) - 1, state.Rate, 1);
            if (after > 0) {
                AdvanceTimers(after, after);
                n += after;
            }
        }
        SynthesiseAtFullLevel(out, dmaOut, n, state);
    } else {
        bool dma = false;
        if (sounding > 0) {
            YmRun(sounding, state.Ym);
            dma = PlayDma(sounding, state.Mute[3], [&state](uint32_t f, int16_t l, int16_t r) {
                state.DmaLeft[f] = l;
                state.DmaRight[f] = r;
            });
        }
        GainWhileFading(out, dmaOut, n, sounding, playing, dma, state);
    }
    StoreShared(Host->FadeLevel, state.Fade);

    CountFrames(n, state.Rate);
    return n;
}

// A single frame runs the timer routines that are due; a quiet run only moves the phases on.
void SndhRenderer::AdvanceTimers(uint32_t quiet, uint32_t frames) {
    if (quiet == 0) {
        RunTimers();
        return;
    }
    for (int t = TimerA; t <= TimerD; ++t)
        if (ActiveTimers >> t & 1) TimerPhase[t] = TimerPhaseAfter(TimerPhase[t], TimerStep[t], frames);
}

// Plays the DMA sound of a run when it is on; only the last frame of a run can reach the end of
// the sound frame.
template <class Emit>
bool SndhRenderer::PlayDma(uint32_t count, bool muted, Emit emit) {
    if (!(Machine->DmaRegisters[dma::Control] & dma::Play)) return false;
    DmaRun(count, muted, emit);
    if (Machine->DmaPosition >= DmaFrameLength()) DmaFrameEnd();
    return true;
}

// Playing at full level, the usual case: the gain stays the master volume, and the chip's and
// the DMA sound leave the synthesis with it applied. Only the left sample of out is written: the
// chip's sound is mono, and the end of the buffer writes both.
void SndhRenderer::SynthesiseAtFullLevel(int16_t* out, int16_t* dmaOut, uint32_t frames, BufferState& state) {
    const float volume = state.Volume;
    const double gain = volume;
    int32_t sums[MaxRun];
    frames = std::min(frames, MaxRun);
    YmRun(frames, sums);
    int64_t sum = 0;
    uint32_t f = 0;
    if (volume == 1.0f) {
#ifdef __SSE2__
        // Four frames at a time: packing saturates as Saturate does. The right samples get the
        // same value; the end of the buffer overwrites them.
        __m128i lanes = _mm_setzero_si128(); // at most MaxRun / 4 samples each
        for (; f + 4 <= frames; f += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + f));
            const __m128i s16 = _mm_packs_epi32(v, v);
            const __m128i both = _mm_unpacklo_epi16(s16, s16);
            lanes = _mm_add_epi32(lanes, _mm_srai_epi32(both, 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f), both);
        }
        alignas(16) int32_t parts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
        sum = int64_t(parts[0]) + parts[1] + parts[2] + parts[3];
#endif
        for (; f < frames; ++f) {
            const int16_t left = Saturate(sums[f]);
            sum += left;
            out[2 * f] = left;
        }
    } else {
        for (; f < frames; ++f) {
            const int16_t left = SaturateFloat(sums[f] * gain);
            sum += left;
            out[2 * f] = left;
        }
    }
    state.DcSum += sum;
    // At unit volume the DMA samples (bytes times 31) pass as they are.
    const bool dma = volume == 1.0f
                         ? PlayDma(frames, state.Mute[3],
                                   [dmaOut](uint32_t f, int16_t l, int16_t r) {
                                       dmaOut[2 * f] = l;
                                       dmaOut[2 * f + 1] = r;
                                   })
                         : PlayDma(frames, state.Mute[3], [dmaOut, gain](uint32_t f, int16_t l, int16_t r) {
                               dmaOut[2 * f] = SaturateFloat(l * gain);
                               dmaOut[2 * f + 1] = SaturateFloat(r * gain);
                           });
    // Silent runs leave dmaOut alone until some frame of the buffer holds DMA sound.
    if (dma)
        DmaHeard(dmaOut, state);
    else if (state.DmaSound)
        std::fill(dmaOut, dmaOut + 2 * frames, int16_t(0));
}

// The first DMA sound of the buffer starts at dmaOut: the frames before it get silence.
void SndhRenderer::DmaHeard(int16_t* dmaOut, BufferState& state) {
    if (state.DmaSound) return;
    std::fill(DmaScratch, dmaOut, int16_t(0));
    state.DmaSound = true;
}

// Fading in, or out while not playing: the gain moves every frame. Frames after the first
// sounding ones are silent.
void SndhRenderer::GainWhileFading(int16_t* out, int16_t* dmaOut, uint32_t frames, uint32_t sounding,
                                   bool playing, bool dma, BufferState& state) {
    if (dma && sounding > 0) DmaHeard(dmaOut, state);
    const float volume = state.Volume;
    float fade = state.Fade;
    int64_t sum = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        if (playing)
            fade = std::min(fade + state.FadeIn, 1.0f);
        else
            fade = std::max(fade - state.FadeOut, 0.0f);
        const double gain = double(fade) * volume;
        const int16_t left = SaturateFloat((i < sounding ? state.Ym[i] : 0) * gain);
        sum += left;
        out[2 * i] = out[2 * i + 1] = left;
        if (dma && i < sounding) {
            dmaOut[2 * i] = SaturateFloat(state.DmaLeft[i] * gain);
            dmaOut[2 * i + 1] = SaturateFloat(state.DmaRight[i] * gain);
            state.DmaSound = true;
        } else {
            dmaOut[2 * i] = dmaOut[2 * i + 1] = 0;
        }
    }
    state.Fade = fade;
    state.DcSum += sum;
}

// The processor-load sample every 0.1 s, and the frame count towards the next replay tick.
void SndhRenderer::CountFrames(uint32_t frames, int32_t rate) {
    CpuFrameCounter += int32_t(frames);
    if (CpuFrameCounter >= CpuSampleFrames) {
        StoreShared(CpuCycles, Machine->CycleCounter);
        Machine->CycleCounter = 0;
        CpuFrameCounter = 0;
    }
    TickCountdown -= int32_t(frames) * rate;
}

uint32_t SndhRenderer::DmaFrameLength() const {
    return Machine->DmaFrameBytes();
}

// The end of a buffer, in one pass over it: the DC removal (the chip's sound is mono, so both
// channels get the same sample), the DMA sound on top, and the filters.
void SndhRenderer::FinishBuffer(int16_t* buffer, uint32_t frames, const BufferState& state, bool filterOn,
                                float cutoff, float resonance) {
    DcSum = int32_t(state.DcSum / int64_t(frames));
    const int32_t dc = (DcSum + DcPrev) / 2;
    DcPrev = (DcPrev + DcSum) / 2;
    const int16_t* dma = state.DmaSound ? DmaScratch : nullptr;
    const auto centred = [buffer, dc](uint32_t f) { return Saturate(int32_t(buffer[2 * f]) - dc); };
    // Both channels of a frame before the filters.
    const auto mixed = [&](uint32_t f, int16_t& left, int16_t& right) {
        const int16_t c = centred(f);
        if (dma) {
            left = Saturate(int32_t(c) + dma[2 * f]);
            right = Saturate(int32_t(c) + dma[2 * f + 1]);
        } else {
            left = right = c;
        }
    };
    if (!filterOn) {
        for (uint32_t f = 0; f < frames; ++f) mixed(f, buffer[2 * f], buffer[2 * f + 1]);
        return;
    }
    // The coefficients come from the cutoff and the resonance alone.
    for (SndhFilter* filter : {&FilterLeft, &FilterRight}) {
        if (filter->Resonance == resonance && filter->Cutoff == cutoff) continue;
        filter->SetResonance(resonance);
        filter->SetCutoff(cutoff);
    }
    constexpr float In = 1.0f / 65535.0f;
    // Without DMA sound both channels carry the same samples; while the two filters also hold the
    // same history, one of them serves both.
    const bool mono = !dma && FilterLeft.SameStateAs(FilterRight);
    if (mono) {
        for (uint32_t f = FilterMonoFrames(FilterLeft, buffer, dc, frames); f < frames; ++f)
            buffer[2 * f] = buffer[2 * f + 1] = FilterOutput(FilterLeft.Process(centred(f) * In));
        FilterRight = FilterLeft;
        return;
    }
    // Chunk by chunk: the inputs, then the filters (see RunFilters), then the samples.
    float left[2 + FilterChunk], right[2 + FilterChunk];
    for (uint32_t start = 0; start < frames; start += FilterChunk) {
        const uint32_t n = std::min(FilterChunk, frames - start);
        int16_t* chunk = buffer + 2 * size_t(start);
        uint32_t k = StereoInputs(chunk, dma ? dma + 2 * size_t(start) : nullptr, dc, n, left + 2, right + 2);
        for (; k < n; ++k) {
            int16_t l, r;
            mixed(start + k, l, r);
            left[2 + k] = l * In;
            right[2 + k] = r * In;
        }
        RunFilters(FilterLeft, left, FilterRight, right, n);
        for (k = StereoOutputs(left + 2, right + 2, n, chunk); k < n; ++k) {
            chunk[2 * k] = FilterOutput(left[2 + k]);
            chunk[2 * k + 1] = FilterOutput(right[2 + k]);
        }
    }
}

} // namespace sndh
