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
    float Process(float x);

    // Coefficients and their intermediate terms, as last computed.
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float F = 0, K = 0, Q = 0, Norm = 0;
    float Cutoff = 0.5f;
    float Resonance = 0.72f;
    // History: the last two inputs and outputs; Y is the last output.
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0, Y = 0;
    float SampleRate = 44100.0f;

  private:
    void Recompute();
};

} // namespace sndh
