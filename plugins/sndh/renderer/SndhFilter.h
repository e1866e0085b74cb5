// The SNDH plug-in's resonant low-pass filter, one per output channel.
#pragma once

namespace sndh {

class SndhFilter {
  public:
    SndhFilter() { Recompute(); }

    // Clears the history and recomputes the coefficients.
    void Reset();
    // Each setter recomputes the coefficients at once.
    void SetCutoff(float cutoff);
    void SetResonance(float resonance);
    float Process(float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    // True when both filters hold the same history, so that the same input gives the same output.
    bool SameStateAs(const SndhFilter& other) const {
        return x1 == other.x1 && x2 == other.x2 && y1 == other.y1 && y2 == other.y2 && b0 == other.b0 &&
               b1 == other.b1 && b2 == other.b2 && a1 == other.a1 && a2 == other.a2;
    }

    // Coefficients, as last computed.
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float Cutoff = 0.5f;
    float Resonance = 0.72f;
    // History: the last two inputs and outputs. The feedback takes the output just computed:
    // fed back one sample later, the filter runs away over much of the cutoff and resonance
    // range.
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  private:
    void Recompute();
};

} // namespace sndh
