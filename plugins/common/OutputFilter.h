// The resonant low-pass filter the Paula and DMA mixers run over each output channel.
//
// A biquad low-pass whose cutoff and resonance come from the develop window's sliders, with
// two extra feedback and feed-forward taps at four and five samples that thicken the bass. The
// state is single precision; the coefficients are computed in extended precision and stored as
// single precision; each output is summed in double precision.
#pragma once

#include <cstdint>

class OutputFilter {
  public:
    static constexpr float DefaultCutoff = 0.78f;
    static constexpr float DefaultResonance = 0.675f;

    OutputFilter();

    // Clears the history and recomputes the coefficients.
    void Reset();
    // Store the value and recompute the coefficients at once.
    void SetCutoff(float cutoff);
    void SetResonance(float resonance);
    // Filters one sample.
    float Process(float x);

    float Cutoff() const { return CutoffValue; }
    float Resonance() const { return ResonanceValue; }

    // The coefficients: b[0..5] for x[n]..x[n-5], a[1..5] for y[n-1]..y[n-5] (a[0] unused).
    // b[3] and a[3] are always 0.
    float FeedForward(int i) const { return B[i]; }
    float Feedback(int i) const { return A[i]; }

  private:
    friend class FilterPair;
    void ComputeCoefficients();

    float B[6]{};
    float A[6]{};
    float CutoffValue = DefaultCutoff;
    float ResonanceValue = DefaultResonance;
    float X[5]{}; // x[n-1] .. x[n-5]
    float Y[5]{}; // y[n-1] .. y[n-5]
};

// Filters one channel of an interleaved 16-bit stereo buffer in place. channel points at the
// channel's first sample (the buffer start for left, start + 1 sample for right); count is the
// number of 16-bit values in the whole buffer (bytes / 2). Results beyond the 16-bit range are
// saturated.
void ApplyOutputFilter(OutputFilter& filter, int16_t* channel, uint32_t count);
// The same for both channels of the buffer in one pass (the two filters' work overlaps).
void ApplyOutputFilters(OutputFilter& left, OutputFilter& right, int16_t* buffer, uint32_t count);

// Filter settings that a develop window changes on the interface thread (with StoreShared)
// while the audio thread renders. The mixer takes them over once per buffer with
// FollowFilterSettings.
struct SharedFilterSettings {
    uint16_t Enabled = 1;
    float Cutoff = OutputFilter::DefaultCutoff;
    float Resonance = OutputFilter::DefaultResonance;
};

// Takes over the shared cutoff and resonance, recomputing the coefficients only when one changed.
void FollowFilterSettings(OutputFilter& filter, const SharedFilterSettings& settings);
