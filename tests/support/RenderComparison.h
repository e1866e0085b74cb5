// Our render of a tune held against another player's render of it: the pitch of the strongest
// partials each second, the moments notes start, and the level of the left side against the
// right. Both renders are 16-bit stereo at 44100 Hz, left then right; the other player's is read
// from a WAV file. Players differ in filtering, interpolation and overall gain, so nothing here
// compares samples or absolute levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render_comparison {

constexpr int SampleRate = 44100;

// The samples of a 16-bit PCM stereo WAV file, left then right; empty when it is none.
std::vector<int16_t> ReadWav(const std::string& path);
// Writes samples as a 16-bit stereo WAV file (for listening to a render that fails).
void WriteWav(const std::string& path, const std::vector<int16_t>& samples);

// Pitch: in each second, on each side, the strongest partial of each render looked up in the
// other render's spectrum near the same frequency. A partial counts where it clearly stands out
// of its render's spectrum; where the other render has no peak near it, it is unmatched.
struct PitchResult {
    int Compared = 0;
    int Unmatched = 0;
    std::vector<double> Cents; // ours against theirs, one per compared partial
    struct Partial {
        int Second, Side;
        double Hz;
    };
    std::vector<Partial> Where; // of each of Cents
    double WithinShare(double cents) const;
    double MedianCents() const; // signed
};
PitchResult ComparePitch(const std::vector<int16_t>& theirs, const std::vector<int16_t>& ours, int seconds);

// Tempo: the offset of our note starts against theirs, measured by matching the onset strength
// of both renders over short windows. A window without notes starting in it is left out.
struct TempoResult {
    std::vector<double> WindowStart; // seconds
    std::vector<double> OffsetMs;    // ours later than theirs when positive
    double LargestOffsetMs() const;
};
TempoResult CompareTempo(const std::vector<int16_t>& theirs, const std::vector<int16_t>& ours, int seconds,
                         double windowSeconds = 2.0);

// Balance: in each second, the level of the left side against the right side (dB) in both
// renders, over the seconds where both renders are audible. Each side is floored at 40 dB under
// the louder side of its second, so a silent side counts as that far down.
struct BalanceResult {
    std::vector<int> Second;
    std::vector<double> TheirsDb, OursDb;
    double LargestDifferenceDb() const;
    double MedianDifferenceDb() const; // ours - theirs, signed
};
BalanceResult CompareBalance(const std::vector<int16_t>& theirs, const std::vector<int16_t>& ours,
                             int seconds);

// One line per check, for a failure message.
std::string Describe(const PitchResult& pitch);
std::string Describe(const TempoResult& tempo);
std::string Describe(const BalanceResult& balance);

} // namespace render_comparison
