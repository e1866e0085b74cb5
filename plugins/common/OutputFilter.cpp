#include "plugins/common/OutputFilter.h"

#include "platform/win/SharedField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TIV_WIDE_FILTER 1
#endif

namespace {

// The constant the filter was tuned with, not full-precision pi.
constexpr long double FilterPi = 3.141592L;

} // namespace

OutputFilter::OutputFilter() {
    Reset();
}

void OutputFilter::Reset() {
    for (float& x : X) x = 0.0f;
    for (float& y : Y) y = 0.0f;
    ComputeCoefficients();
}

void OutputFilter::SetCutoff(float cutoff) {
    CutoffValue = cutoff;
    ComputeCoefficients();
}

void OutputFilter::SetResonance(float resonance) {
    ResonanceValue = resonance;
    ComputeCoefficients();
}

void OutputFilter::ComputeCoefficients() {
    const long double w = (static_cast<long double>(CutoffValue) * 0.86L + 0.1L) * FilterPi;
    const long double cosW = std::cos(w);
    const long double alpha = std::sin(w) / ((static_cast<long double>(ResonanceValue) + 0.1L) * 2.3L);
    const long double a0 = 1.0L + alpha;

    const float d = static_cast<float>(1.0L - cosW);
    const float q = static_cast<float>(d / a0);
    B[0] = static_cast<float>(d / (2.0L * a0));
    B[1] = q;
    B[2] = B[0];
    B[3] = 0.0f;
    B[4] = B[5] = static_cast<float>(-0.05L * q);

    const long double a2 = (1.0L - alpha) / a0;
    A[0] = 0.0f;
    A[1] = static_cast<float>(-2.0L * cosW / a0);
    A[2] = static_cast<float>(a2);
    A[3] = 0.0f;
    A[4] = A[5] = static_cast<float>(-0.05L * a2);
}

namespace {

// Two filters side by side, left and right, in double precision.
#ifdef __SSE2__
struct Lanes {
    __m128d V;

    static Lanes Of(double left, double right) { return {_mm_set_pd(right, left)}; }
    double Left() const { return _mm_cvtsd_f64(V); }
    double Right() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(V, V)); }
    friend Lanes operator+(Lanes a, Lanes b) { return {_mm_add_pd(a.V, b.V)}; }
    friend Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_pd(a.V, b.V)}; }
    friend Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_pd(a.V, b.V)}; }
    Lanes RoundedToFloat() const { return {_mm_cvtps_pd(_mm_cvtpd_ps(V))}; }

    // x = s x (1/65535) in single precision, from the two samples of a frame.
    static Lanes FromFrame(const int16_t* frame) {
        int32_t both;
        std::memcpy(&both, frame, sizeof both);
        const __m128i v = _mm_cvtsi32_si128(both);
        const __m128i s = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        return {_mm_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(s), _mm_set1_ps(1.0f / 65535.0f)))};
    }
    // Truncates y x 65536 towards zero; overshoot saturates, a value that is not a number is 0.
    // The left sample in the low half, the right one in the high half.
    int32_t Packed() const {
        __m128d y = _mm_mul_pd(V, _mm_set1_pd(65536.0));
        y = _mm_and_pd(y, _mm_cmpord_pd(y, y));
        y = _mm_min_pd(_mm_max_pd(y, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0));
        const __m128i s = _mm_cvttpd_epi32(y);
        return _mm_cvtsi128_si32(_mm_packs_epi32(s, s));
    }
    void ToFrame(int16_t* frame) const {
        const int32_t both = Packed();
        std::memcpy(frame, &both, sizeof both);
    }
    int16_t LeftSample() const { return int16_t(Packed()); }
};
#else
// GCC and Clang vectors: plain code that any target compiles.
struct Lanes {
    using Doubles = double __attribute__((vector_size(16)));
    using Floats = float __attribute__((vector_size(8)));
    Doubles V;

    static Lanes Of(double left, double right) { return {Doubles{left, right}}; }
    double Left() const { return V[0]; }
    double Right() const { return V[1]; }
    friend Lanes operator+(Lanes a, Lanes b) { return {a.V + b.V}; }
    friend Lanes operator-(Lanes a, Lanes b) { return {a.V - b.V}; }
    friend Lanes operator*(Lanes a, Lanes b) { return {a.V * b.V}; }
    Lanes RoundedToFloat() const {
        return {__builtin_convertvector(__builtin_convertvector(V, Floats), Doubles)};
    }

    static Lanes FromFrame(const int16_t* frame) {
        return Of(float(frame[0]) * (1.0f / 65535.0f), float(frame[1]) * (1.0f / 65535.0f));
    }
    static int16_t ToSample(double value) {
        const double y = value * 65536.0;
        if (std::isnan(y)) return 0;
        return int16_t(int32_t(std::clamp(y, -32768.0, 32767.0)));
    }
    void ToFrame(int16_t* frame) const {
        frame[0] = ToSample(V[0]);
        frame[1] = ToSample(V[1]);
    }
    int16_t LeftSample() const { return ToSample(V[0]); }
};
#endif

} // namespace

// Two filters' coefficients and history held apart from the objects while a run of samples goes
// through them, so that the history can live in registers.
class FilterPair {
  public:
    FilterPair(const OutputFilter& l, const OutputFilter& r)
        : B0(Of(l.B[0], r.B[0])), B1(Of(l.B[1], r.B[1])), B2(Of(l.B[2], r.B[2])), B4(Of(l.B[4], r.B[4])),
          B5(Of(l.B[5], r.B[5])), A1(Of(l.A[1], r.A[1])), A2(Of(l.A[2], r.A[2])), A4(Of(l.A[4], r.A[4])),
          A5(Of(l.A[5], r.A[5])) {
        for (int i = 0; i < 5; ++i) {
            X[i] = Of(l.X[i], r.X[i]);
            Y[i] = Of(l.Y[i], r.Y[i]);
        }
    }

    void Store(OutputFilter& l, OutputFilter& r) const {
        for (int i = 0; i < 5; ++i) {
            l.X[i] = float(X[i].Left()), r.X[i] = float(X[i].Right());
            l.Y[i] = float(Y[i].Left()), r.Y[i] = float(Y[i].Right());
        }
    }

    // Filters frames 0 .. frames - 1: in(i) gives frame i's input, out(i, y) takes its output.
    //
    // Direct form: every feedback term uses the output of its own delay (y[n-1] .. y[n-5]). The
    // terms of x[n-3] and y[n-3] have the coefficient 0 and are left out. The sum is taken in
    // double precision, the term of y[n-1] last so that only one multiply and one subtraction
    // wait for the previous output; the output is kept in single precision. Coefficients and
    // history are copied to locals so that they can stay in registers.
    template <class In, class Out>
    void Run(uint32_t frames, In in, Out out) {
        const Lanes b0 = B0, b1 = B1, b2 = B2, b4 = B4, b5 = B5, a1 = A1, a2 = A2, a4 = A4, a5 = A5;
        Lanes x1 = X[0], x2 = X[1], x3 = X[2], x4 = X[3], x5 = X[4];
        Lanes y1 = Y[0], y2 = Y[1], y3 = Y[2], y4 = Y[3], y5 = Y[4];
        for (uint32_t k = 0; k < frames; ++k) {
            const Lanes x0 = in(k);
            const Lanes rest =
                b0 * x0 + b1 * x1 + b2 * x2 + b4 * x4 + b5 * x5 - (a2 * y2 + a4 * y4 + a5 * y5);
            const Lanes y0 = (rest - a1 * y1).RoundedToFloat();
            x5 = x4, x4 = x3, x3 = x2, x2 = x1, x1 = x0;
            y5 = y4, y4 = y3, y3 = y2, y2 = y1, y1 = y0;
            out(k, y0);
        }
        X[0] = x1, X[1] = x2, X[2] = x3, X[3] = x4, X[4] = x5;
        Y[0] = y1, Y[1] = y2, Y[2] = y3, Y[3] = y4, Y[4] = y5;
    }

#ifdef TIV_WIDE_FILTER
    // Filters the frames of an interleaved stereo buffer in place, with the same results as Run,
    // on processors with AVX2 and FMA. Chunks of the buffer take two passes: the inputs, four
    // frames at a time; then frame by frame the feedback, where each output waits for the one
    // before, with the feed-forward sum and the samples, which wait for no output, beside it.
    // Every product is of two single-precision values, exact in double precision, so that a fused
    // multiply-add rounds once just as the separate add does.
    __attribute__((target("avx2,fma"))) void RunBufferWide(int16_t* buffer, uint32_t frames) {
        constexpr uint32_t Chunk = 256, Back = 5;
        alignas(32) double xs[2 * (Back + Chunk)]; // x[n-5] .. x[n-1], then the chunk's inputs
        for (uint32_t i = 0; i < Back; ++i) _mm_store_pd(xs + 2 * (Back - 1 - i), X[i].V);
        const __m128d b0 = B0.V, b1 = B1.V, b2 = B2.V, b4 = B4.V, b5 = B5.V;
        const __m128d a1 = A1.V, a2 = A2.V, a4 = A4.V, a5 = A5.V;
        double* const x = xs + 2 * Back; // frame k of the chunk at x + 2k
        for (uint32_t start = 0; start < frames; start += Chunk) {
            const uint32_t n = std::min(Chunk, frames - start);
            int16_t* const frame = buffer + 2 * size_t(start);
            uint32_t k = 0;
            for (; k + 4 <= n; k += 4) {
                const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + 2 * k));
                const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(s)),
                                               _mm256_set1_ps(1.0f / 65535.0f));
                _mm256_storeu_pd(x + 2 * k, _mm256_cvtps_pd(_mm256_castps256_ps128(f)));
                _mm256_storeu_pd(x + 2 * k + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)));
            }
            for (; k < n; ++k) _mm_store_pd(x + 2 * k, Lanes::FromFrame(frame + 2 * k).V);

            __m128d y1 = Y[0].V, y2 = Y[1].V, y3 = Y[2].V, y4 = Y[3].V, y5 = Y[4].V;
            for (k = 0; k < n; ++k) {
                const double* at = x + 2 * k;
                // b0 x[n] + b1 x[n-1] + b2 x[n-2] + b4 x[n-4] + b5 x[n-5]
                __m128d ahead = _mm_mul_pd(b0, _mm_load_pd(at));
                ahead = _mm_fmadd_pd(b1, _mm_load_pd(at - 2), ahead);
                ahead = _mm_fmadd_pd(b2, _mm_load_pd(at - 4), ahead);
                ahead = _mm_fmadd_pd(b4, _mm_load_pd(at - 8), ahead);
                ahead = _mm_fmadd_pd(b5, _mm_load_pd(at - 10), ahead);
                // a2 y2 + a4 y4 rounded once whichever product comes first, since both are
                // exact: y2, the later of the two, goes in last and the chain from it is short.
                __m128d back = _mm_fmadd_pd(a2, y2, _mm_mul_pd(a4, y4));
                back = _mm_fmadd_pd(a5, y5, back);
                const __m128d rest = _mm_sub_pd(ahead, back);
                const __m128d y0 = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_fnmadd_pd(a1, y1, rest)));
                y5 = y4, y4 = y3, y3 = y2, y2 = y1, y1 = y0;
                Lanes{y0}.ToFrame(frame + 2 * k);
            }
            Y[0].V = y1, Y[1].V = y2, Y[2].V = y3, Y[3].V = y4, Y[4].V = y5;

            // The chunk's last five inputs are the next one's history.
            std::memmove(xs, x + 2 * (int32_t(n) - int32_t(Back)), sizeof(double) * 2 * Back);
        }
        for (uint32_t i = 0; i < Back; ++i) X[i].V = _mm_load_pd(xs + 2 * (Back - 1 - i));
    }
#endif

  private:
    static Lanes Of(float l, float r) {
        return Lanes::Of(l, r);
    }

    const Lanes B0, B1, B2, B4, B5, A1, A2, A4, A5;
    Lanes X[5]; // x[n-1] .. x[n-5]
    Lanes Y[5]; // y[n-1] .. y[n-5]
};

float OutputFilter::Process(float x) {
    // The same arithmetic as a buffer run, with the filter in both lanes.
    FilterPair pair(*this, *this);
    float y = 0.0f;
    pair.Run(
        1, [x](uint32_t) { return Lanes::Of(x, x); }, [&y](uint32_t, Lanes out) { y = float(out.Left()); });
    pair.Store(*this, *this);
    return y;
}

void ApplyOutputFilter(OutputFilter& filter, int16_t* channel, uint32_t count) {
    if (channel == nullptr) return;
    FilterPair pair(filter, filter);
    pair.Run(
        count / 2,
        [channel](uint32_t i) {
            const int16_t frame[2] = {channel[2 * i], channel[2 * i]};
            return Lanes::FromFrame(frame);
        },
        [channel](uint32_t i, Lanes y) { channel[2 * i] = y.LeftSample(); });
    pair.Store(filter, filter);
}

void ApplyOutputFilters(OutputFilter& left, OutputFilter& right, int16_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    FilterPair pair(left, right);
#ifdef TIV_WIDE_FILTER
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    if (wide) {
        pair.RunBufferWide(buffer, count / 2);
        pair.Store(left, right);
        return;
    }
#endif
    pair.Run(
        count / 2, [buffer](uint32_t i) { return Lanes::FromFrame(buffer + 2 * i); },
        [buffer](uint32_t i, Lanes y) { y.ToFrame(buffer + 2 * i); });
    pair.Store(left, right);
}

void FollowFilterSettings(OutputFilter& filter, const SharedFilterSettings& settings) {
    const float cutoff = LoadShared(settings.Cutoff);
    const float resonance = LoadShared(settings.Resonance);
    if (cutoff != filter.Cutoff()) filter.SetCutoff(cutoff);
    if (resonance != filter.Resonance()) filter.SetResonance(resonance);
}
