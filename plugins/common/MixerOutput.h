// What the Paula and DMA mixers do alike between their channel sums and the output buffer: the
// host's gains taken safely, the fade ramp and the conversion to 16-bit samples.
#pragma once

#include "plugins/common/OutputFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace mixer_output {

// Host values that are not numbers count as 0.
inline float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// Within the documented gains the sum always fits; beyond them it saturates. A value that is
// not a number (from absurd host gains) is silence.
inline int16_t ToSample(float value) {
    if (std::isnan(value)) return 0;
    return int16_t(std::clamp(value, -32768.0f, 32767.0f));
}

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define TIV_WIDE_MIX 1
// MixRun's frames eight at a time, on processors with AVX2: the same single-precision steps, each
// rounded on its own (the target has no fused multiply-add to contract them into). Returns the
// frames mixed, a multiple of eight.
__attribute__((target("avx2"))) inline uint32_t MixRunWide(const int16_t* a, const int16_t* b,
                                                           const float* fade, uint32_t run, float keep,
                                                           float mix, float gain, int16_t* out) {
    const __m256 keeps = _mm256_set1_ps(keep), mixes = _mm256_set1_ps(mix), gains = _mm256_set1_ps(gain);
    uint32_t k = 0;
    for (; k + 8 <= run; k += 8) {
        const __m256 l = _mm256_cvtepi32_ps(
                         _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)))),
                     r = _mm256_cvtepi32_ps(
                         _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)))),
                     f = _mm256_loadu_ps(fade + k);
        __m256 left = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(keeps, l), _mm256_mul_ps(mixes, r)), gains), f);
        __m256 right = _mm256_mul_ps(
            _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(keeps, r), _mm256_mul_ps(mixes, l)), gains), f);
        // Samples as in MixRun: a value that is not a number is 0, the rest saturates.
        left = _mm256_and_ps(left, _mm256_cmp_ps(left, left, _CMP_ORD_Q));
        right = _mm256_and_ps(right, _mm256_cmp_ps(right, right, _CMP_ORD_Q));
        left = _mm256_min_ps(_mm256_max_ps(left, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
        right = _mm256_min_ps(_mm256_max_ps(right, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
        const __m256i li = _mm256_cvttps_epi32(left), ri = _mm256_cvttps_epi32(right);
        // Each half interleaves its four frames; packing works half by half, so frames 0-3
        // and 4-7 come out in order.
        const __m256i frames =
            _mm256_packs_epi32(_mm256_unpacklo_epi32(li, ri), _mm256_unpackhi_epi32(li, ri));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * k), frames);
    }
    return k;
}
#endif

// Mixes a run of the two channel sums a and b into interleaved 16-bit frames: the left side
// takes (1 - mix) of a and mix of b, the right side the reverse, each times gain and the
// frame's fade level.
inline void MixRun(const int16_t* a, const int16_t* b, const float* fade, uint32_t run, float mix, float gain,
                   int16_t* out) {
    const float keep = 1.0f - mix;
    uint32_t k = 0;
#ifdef TIV_WIDE_MIX
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    }();
    if (wide) k = MixRunWide(a, b, fade, run, keep, mix, gain, out);
#endif
#ifdef __SSE2__
    // Four frames at a time, with the same single-precision steps as one at a time.
    const __m128 keeps = _mm_set1_ps(keep), mixes = _mm_set1_ps(mix), gains = _mm_set1_ps(gain);
    const auto widen = [](const int16_t* p) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    };
    const auto samples = [](__m128 v) {
        v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
        v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
        return _mm_cvttps_epi32(v);
    };
    for (; k + 4 <= run; k += 4) {
        const __m128 l = widen(a + k), r = widen(b + k), f = _mm_loadu_ps(fade + k);
        const __m128 left =
            _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(keeps, l), _mm_mul_ps(mixes, r)), gains), f);
        const __m128 right =
            _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(keeps, r), _mm_mul_ps(mixes, l)), gains), f);
        const __m128i li = samples(left), ri = samples(right);
        const __m128i frames = _mm_packs_epi32(_mm_unpacklo_epi32(li, ri), _mm_unpackhi_epi32(li, ri));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), frames);
    }
#endif
    for (; k < run; ++k) {
        const float l = a[k], r = b[k];
        out[2 * k] = ToSample((keep * l + mix * r) * gain * fade[k]);
        out[2 * k + 1] = ToSample((keep * r + mix * l) * gain * fade[k]);
    }
}

// The fade level of each frame of a run, and the level after it: up by fadeIn per frame to 1.0
// while playing, down by fadeOut to 0.0 while not. Full level while playing, or silence while
// not, stays as it is.
inline float FadeRun(float fade, bool playing, float fadeIn, float fadeOut, float* levels, uint32_t run) {
    if (playing ? fade == 1.0f && fadeIn >= 0.0f : fade == 0.0f && fadeOut >= 0.0f) {
        std::fill(levels, levels + run, fade);
        return fade;
    }
    for (uint32_t k = 0; k < run; ++k) {
        if (playing) {
            fade += fadeIn;
            if (fade > 1.0f) fade = 1.0f;
        } else {
            fade -= fadeOut;
            if (!(fade > 0.0f)) fade = 0.0f;
        }
        levels[k] = fade;
    }
    return fade;
}

// Runs both channel filters over a finished stereo buffer with the develop window's settings,
// recomputing the coefficients only when a setting changed.
inline void FilterBuffer(OutputFilter& left, OutputFilter& right, float cutoff, float resonance,
                         int16_t* buffer, uint32_t frames) {
    for (OutputFilter* filter : {&left, &right}) {
        if (filter->Cutoff() != cutoff) filter->SetCutoff(cutoff);
        if (filter->Resonance() != resonance) filter->SetResonance(resonance);
    }
    ApplyOutputFilters(left, right, buffer, frames * 2);
}

} // namespace mixer_output
