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

// A filter's coefficients and history held apart from the object while a run of samples goes
// through it, so that the history can live in registers.
class FilterLane {
  public:
    explicit FilterLane(const OutputFilter& f)
        : b0(f.B[0]), b1(f.B[1]), b2(f.B[2]), b4(f.B[4]), b5(f.B[5]), a1(f.A[1]), a2(f.A[2]), a4(f.A[4]),
          a5(f.A[5]), x1(f.X[0]), x2(f.X[1]), x3(f.X[2]), x4(f.X[3]), x5(f.X[4]), y1(f.Y[0]), y2(f.Y[1]),
          y3(f.Y[2]), y4(f.Y[3]), y5(f.Y[4]) {}

    void Store(OutputFilter& f) const {
        f.X[0] = x1, f.X[1] = x2, f.X[2] = x3, f.X[3] = x4, f.X[4] = x5;
        f.Y[0] = y1, f.Y[1] = y2, f.Y[2] = y3, f.Y[3] = y4, f.Y[4] = y5;
    }

    // Direct form: every feedback term uses the output of its own delay (y[n-1] .. y[n-5]). The
    // terms of x[n-3] and y[n-3] have the coefficient 0: adding their zero products would change
    // at most the sign of a zero result, so they are left out.
    float Process(float x) {
        const float y =
            b0 * x + b1 * x1 + b2 * x2 + b4 * x4 + b5 * x5 - a1 * y1 - a2 * y2 - a4 * y4 - a5 * y5;
        x5 = x4, x4 = x3, x3 = x2, x2 = x1, x1 = x;
        y5 = y4, y4 = y3, y3 = y2, y2 = y1, y1 = y;
        return y;
    }

  private:
    const float b0, b1, b2, b4, b5, a1, a2, a4, a5;
    float x1, x2, x3, x4, x5; // x[n-1] .. x[n-5]
    float y1, y2, y3, y4, y5; // y[n-1] .. y[n-5]
};

float OutputFilter::Process(float x) {
    FilterLane lane(*this);
    const float y = lane.Process(x);
    lane.Store(*this);
    return y;
}

namespace {

int16_t FilterSample(FilterLane& filter, int16_t sample) {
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
    FilterLane lane(filter);
    const uint32_t frames = count / 2;
    for (uint32_t i = 0; i < frames; ++i) channel[2 * i] = FilterSample(lane, channel[2 * i]);
    lane.Store(filter);
}

void ApplyOutputFilters(OutputFilter& left, OutputFilter& right, int16_t* buffer, uint32_t count) {
    if (buffer == nullptr) return;
    FilterLane l(left), r(right);
    const uint32_t frames = count / 2;
    for (uint32_t i = 0; i < frames; ++i) {
        buffer[2 * i] = FilterSample(l, buffer[2 * i]);
        buffer[2 * i + 1] = FilterSample(r, buffer[2 * i + 1]);
    }
    l.Store(left);
    r.Store(right);
}

void FollowFilterSettings(OutputFilter& filter, const SharedFilterSettings& settings) {
    const float cutoff = LoadShared(settings.Cutoff);
    const float resonance = LoadShared(settings.Resonance);
    if (cutoff != filter.Cutoff()) filter.SetCutoff(cutoff);
    if (resonance != filter.Resonance()) filter.SetResonance(resonance);
}
