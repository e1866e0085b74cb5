// Our routine against the tune's own replay (in the SNDH file), voice by voice, call by call:
// both step the song four ticks per Timer A call, so call k of each plays the same place. Our
// voices are taken apart by muting the other two; the original keeps each voice in a byte
// stream of its own.
//
// How they are compared, per voice over the whole song and past its end:
//  - loudness: the level of each two frames (RMS about the mean: a low note's cycle can outlast
//    one frame); the original's stream plays at half level (its voices take turns in the DMA
//    bytes), so ours counts twice. The level curves must correlate, their ratio be near 1;
//  - rhythm: onsets (frames whose own level jumps up) must come at the same calls;
//  - pitch: over three-frame windows that are clearly periodic in both, the fundamentals (by
//    autocorrelation) must agree within 3 %.
#include "TsdSndh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using namespace tsd_test;

double Level(const std::vector<int>& x) {
    if (x.empty()) return 0;
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
    double sum = 0;
    for (int v : x) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / double(x.size()));
}

// The fundamental by normalised autocorrelation between 40 and 2000 Hz: the shortest lag whose
// peak comes within 5 % of the best one, so that a waveform repeating almost exactly at half
// speed is not taken an octave low. 0 when nothing in the window repeats with r >= 0.9.
double Pitch(const std::vector<int>& x, double rate) {
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) y[i] = x[i] - mean;
    const size_t shortest = size_t(rate / 2000), longest = size_t(rate / 40);
    std::vector<double> r(longest + 2, 0.0);
    double best = 0;
    for (size_t lag = shortest; lag <= longest && lag * 2 < y.size(); ++lag) {
        double a = 0, b = 0, c = 0;
        for (size_t i = 0; i + lag < y.size(); ++i) {
            a += y[i] * y[i + lag];
            b += y[i] * y[i];
            c += y[i + lag] * y[i + lag];
        }
        r[lag] = b > 0 && c > 0 ? a / std::sqrt(b * c) : 0;
        best = std::max(best, r[lag]);
    }
    if (best < 0.9) return 0;
    for (size_t lag = shortest + 1; lag + 1 < r.size(); ++lag)
        if (r[lag] >= 0.95 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            // The peak between the lags, by a parabola through the three.
            const double curve = r[lag - 1] - 2 * r[lag] + r[lag + 1];
            const double offset = curve < 0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / curve : 0;
            return rate / (double(lag) + offset);
        }
    return 0;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / double(a.size());
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

std::vector<int> Onsets(const std::vector<double>& level) {
    std::vector<int> calls;
    for (size_t k = 1; k < level.size(); ++k)
        if (level[k] > 8 && level[k] > 1.5 * level[k - 1] + 2) calls.push_back(int(k));
    return calls;
}

// The share of onsets in a that b has within one call.
double Matched(const std::vector<int>& a, const std::vector<int>& b) {
    int found = 0;
    for (int k : a) found += std::any_of(b.begin(), b.end(), [k](int m) { return std::abs(m - k) <= 1; });
    return a.empty() ? 0 : double(found) / double(a.size());
}

// Frames k to k + count - 1 (as far as there are) in one.
std::vector<int> Window(const std::vector<std::vector<int>>& frames, int k, int count) {
    std::vector<int> window;
    for (int j = k; j < k + count && j < int(frames.size()); ++j)
        window.insert(window.end(), frames[size_t(j)].begin(), frames[size_t(j)].end());
    return window;
}

struct Voices {
    std::array<std::vector<std::vector<int>>, 3> Ours, Theirs;
};

constexpr int Calls = 1700; // 34 s: the song to its end (31.4 s) and into its loop
constexpr int CallsRun = Calls + 1;

const Voices& Rendered() {
    static const Voices rendered = [] {
        Voices v;
        OriginalReplay theirs;
        EXPECT_TRUE(theirs.Start());
        std::array<Routine, 3> ours;
        for (int n = 0; n < 3; ++n) {
            EXPECT_TRUE(ours[n].Start(Entrance()));
            for (int m = 0; m < 3; ++m) ours[n].Mute(m, m != n);
        }
        for (int call = 0; call < CallsRun; ++call) {
            EXPECT_TRUE(theirs.Call());
            for (int n = 0; n < 3; ++n) {
                EXPECT_TRUE(ours[n].Call());
                const Frame f = ours[n].CurrentFrame();
                v.Ours[n].push_back(n == 1 ? f.Right : f.Left);
                v.Theirs[n].push_back(theirs.Voice(n));
            }
        }
        // The original gives the DMA, at each call, the frame it mixed at the call before.
        for (auto& voice : v.Theirs) voice.erase(voice.begin());
        return v;
    }();
    return rendered;
}

// What each voice reaches: voice 0 (melody) and voice 1 (held pulse notes) follow closely;
// voice 2's drums and bass differ most, where a narrow pulse's few cycles fall differently
// into the windows.
struct Reach {
    double Correlation, Close, OnsetsFound, PitchExact;
};
constexpr Reach Reached[3] = {{0.9, 0.7, 0.95, 0.8}, {0.9, 0.95, 0, 0.98}, {0.75, 0.7, 0.5, 0.98}};

TEST(TsdSndh, LoudnessAndRhythmFollowTheOriginal) {
    const Voices& v = Rendered();
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        std::vector<double> ours, theirs, oursFrames, theirsFrames;
        double sumOurs = 0, sumTheirs = 0;
        int close = 0;
        for (int k = 0; k < Calls; ++k) {
            ours.push_back(2 * Level(Window(v.Ours[n], k, 2)));
            theirs.push_back(Level(Window(v.Theirs[n], k, 2)));
            oursFrames.push_back(2 * Level(v.Ours[n][size_t(k)]));
            theirsFrames.push_back(Level(v.Theirs[n][size_t(k)]));
            close += std::abs(ours.back() - theirs.back()) <= std::max(4.0, 0.2 * theirs.back());
            sumOurs += ours.back();
            sumTheirs += theirs.back();
        }
        RecordProperty("level" + std::to_string(n), std::to_string(Correlation(ours, theirs)) + " " +
                                                        std::to_string(double(close) / Calls));
        EXPECT_GT(Correlation(ours, theirs), Reached[n].Correlation);
        EXPECT_GT(double(close) / Calls, Reached[n].Close);
        EXPECT_NEAR(sumOurs / sumTheirs, 1.0, 0.1);
        // Voice 1 holds its notes for 16 rows: no onsets to speak of.
        if (Reached[n].OnsetsFound > 0) {
            const auto a = Onsets(oursFrames), b = Onsets(theirsFrames);
            EXPECT_GT(b.size(), 20u);
            EXPECT_GT(Matched(b, a), Reached[n].OnsetsFound);
        }
    }
}

// Windows where either side has no clear pitch (noise, a note change) are left out. Where the
// original's tri-pulse waveform repeats almost exactly over two cycles the two may be an
// octave apart: nearly every compared window agrees on the note, most on the octave too.
TEST(TsdSndh, PitchFollowsTheOriginal) {
    const Voices& v = Rendered();
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        int compared = 0, exact = 0, note = 0;
        for (int k = 0; k + 3 <= Calls; ++k) {
            const double pa = Pitch(Window(v.Ours[n], k, 3), DmaRate);
            const double pb = Pitch(Window(v.Theirs[n], k, 3), OriginalVoiceRate);
            if (pa == 0 || pb == 0) continue;
            ++compared;
            const double octaves = std::log2(pa / pb);
            exact += std::abs(octaves) < 0.03;
            note += std::abs(octaves - std::round(octaves)) < 0.03;
        }
        RecordProperty("pitch" + std::to_string(n),
                       std::to_string(compared) + " " + std::to_string(exact) + " " + std::to_string(note));
        EXPECT_GT(compared, 300);
        EXPECT_GT(double(exact) / compared, Reached[n].PitchExact);
        EXPECT_GE(note, 0.99 * compared);
    }
}

} // namespace
