#include "plugins/common/OutputFilter.h"

#include "platform/win/SharedField.h"

#include <cmath>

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

float OutputFilter::Process(float x) {
    // Direct form: every feedback term uses the output of its own delay (y[n-1] .. y[n-5]).
    const float y = B[0] * x + B[1] * X[0] + B[2] * X[1] + B[3] * X[2] + B[4] * X[3] + B[5] * X[4] -
                    A[1] * Y[0] - A[2] * Y[1] - A[3] * Y[2] - A[4] * Y[3] - A[5] * Y[4];
    for (int i = 4; i > 0; --i) {
        X[i] = X[i - 1];
        Y[i] = Y[i - 1];
    }
    X[0] = x;
    Y[0] = y;
    return y;
}

namespace {

int16_t FilterSample(OutputFilter& filter, int16_t sample) {
    const float x = static_cast<float>(sample) * (1.0f / 65535.0f);
    const float y = filter.Process(x) * 65536.0f;
    // Overshoot saturates: wrapping into the other sign would click.
    int32_t value;
    if (!(y > -32768.0f))
        value = std::isnan(y) ? 0 : -32768;
    else if (y >= 32767.0f)
        value = 32767;
    else
        value = static_cast<int32_t>(y);
    return static_cast<int16_t>(value);
}

} // namespace

void ApplyOutputFilter(OutputFilter& filter, int16_t* channel, uint32_t count) {
    if (channel == nullptr) return;
    const uint32_t frames = count / 2;
    for (uint32_t i = 0; i < frames; ++i) channel[2 * i] = FilterSample(filter, channel[2 * i]);
}

void ApplyOutputFilters(OutputFilter& left, OutputFilter& right, int16_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    const uint32_t frames = count / 2;
    for (uint32_t i = 0; i < frames; ++i) {
        buffer[2 * i] = FilterSample(left, buffer[2 * i]);
        buffer[2 * i + 1] = FilterSample(right, buffer[2 * i + 1]);
    }
}

void FollowFilterSettings(OutputFilter& filter, const SharedFilterSettings& settings) {
    const float cutoff = LoadShared(settings.Cutoff);
    const float resonance = LoadShared(settings.Resonance);
    if (cutoff != filter.Cutoff()) filter.SetCutoff(cutoff);
    if (resonance != filter.Resonance()) filter.SetResonance(resonance);
}
