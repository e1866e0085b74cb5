#include "SndhFilter.h"

#include <cmath>

namespace sndh {

void SndhFilter::Recompute() {
    // Worked out in extended precision and stored as single floats, as the filter always was.
    const long double f = (long double)Cutoff * 0.99L + 0.001L;
    const long double k = std::tan(f * 1.570796L);
    const long double q = (long double)Resonance + 0.001L;
    const float r = float(k / q);
    const long double k2 = k * k;
    const long double norm = k2 + r + 1.0L;
    b0 = float(k2 / norm);
    b1 = float(2.0L * k2 / norm);
    b2 = b0;
    a1 = float(2.0L * (k2 - 1.0L) / norm);
    a2 = float((k2 - r + 1.0L) / norm);
}

void SndhFilter::Reset() {
    x1 = x2 = y1 = y2 = 0.0f;
    Recompute();
}

void SndhFilter::SetCutoff(float cutoff) {
    Cutoff = cutoff;
    Recompute();
}

void SndhFilter::SetResonance(float resonance) {
    Resonance = resonance;
    Recompute();
}

} // namespace sndh
