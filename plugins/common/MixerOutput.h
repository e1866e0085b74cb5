// What the Paula and DMA mixers do alike between their channel sums and the output buffer: the
// host's gains taken safely, the fade ramp and the conversion to 16-bit samples.
#pragma once

#include "plugins/common/OutputFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mixer_output {

// Host values that are not numbers count as 0.
inline float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// Within the documented gains the sum always fits; beyond them it saturates.
inline int16_t ToSample(float value) {
    return int16_t(std::clamp(value, -32768.0f, 32767.0f));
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
