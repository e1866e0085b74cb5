#include "RenderComparison.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>

namespace render_comparison {

namespace {

constexpr double Pi = 3.14159265358979323846;

// In-place radix-2 transform; the size is a power of two.
void Transform(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * Pi / double(length));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k, w *= step) {
                const std::complex<double> a = x[i + k], b = x[i + k + length / 2] * w;
                x[i + k] = a + b;
                x[i + k + length / 2] = a - b;
            }
        }
    }
}

// The magnitude spectrum of `length` frames of one side from `first`, Hann-windowed and padded
// with zeros to `size` (frames past the end count as silence).
std::vector<double> Spectrum(const std::vector<int16_t>& samples, int side, size_t first, size_t length,
                             size_t size) {
    std::vector<std::complex<double>> x(size);
    const size_t frames = samples.size() / 2;
    for (size_t i = 0; i < length && first + i < frames; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * Pi * double(i) / double(length));
        x[i] = window * samples[2 * (first + i) + size_t(side)];
    }
    Transform(x);
    std::vector<double> magnitude(size / 2);
    for (size_t k = 0; k < magnitude.size(); ++k) magnitude[k] = std::abs(x[k]);
    return magnitude;
}

double Rms(const std::vector<int16_t>& samples, int side, size_t first, size_t length) {
    const size_t frames = samples.size() / 2;
    double sum = 0;
    size_t count = 0;
    for (size_t i = first; i < first + length && i < frames; ++i, ++count)
        sum += double(samples[2 * i + size_t(side)]) * samples[2 * i + size_t(side)];
    return count ? std::sqrt(sum / double(count)) : 0;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The peak's position in bins between its neighbours, from a parabola through the logarithms
// of the three magnitudes (close to exact for a Hann window's main lobe).
double PeakBin(const std::vector<double>& m, size_t k) {
    const double a = std::log(m[k - 1] + 1e-9), b = std::log(m[k] + 1e-9), c = std::log(m[k + 1] + 1e-9);
    const double d = a - 2 * b + c;
    return double(k) + (d < 0 ? 0.5 * (a - c) / d : 0.0);
}

// Window, padding and band of the pitch search: a second of sound padded to 2^17 frames
// (a third of a hertz per bin), partials from 100 Hz to 5 kHz: below, a second does not resolve
// a bass note's vibrato from its neighbours, and its pitch shows in its harmonics anyway.
constexpr size_t PitchFft = size_t(1) << 17;
constexpr double BinHz = double(SampleRate) / double(PitchFft);
constexpr double LowestHz = 100, HighestHz = 5000;
// A partial stands out when it is this many times the band's mean magnitude, and no other peak
// within a semitone reaches half its height.
constexpr double ClearPeak = 8;
constexpr double IsolationCents = 100;
// A partial is looked up in the other render this far either way, and counts there when it is
// no more than 40 dB under that render's strongest partial.
constexpr double SearchCents = 35;
constexpr double PresentPeak = 0.01;
// A side quieter than this (about -50 dB of full scale) is not compared.
constexpr double AudibleRms = 100;

struct Band {
    size_t Low = size_t(LowestHz / BinHz), High = size_t(HighestHz / BinHz);
};

// The strongest partial of the band: its bin, or 0 when none stands out.
size_t StrongestPartial(const std::vector<double>& m) {
    const Band band;
    size_t best = band.Low;
    double sum = 0;
    for (size_t k = band.Low; k <= band.High; ++k) {
        sum += m[k];
        if (m[k] > m[best]) best = k;
    }
    const double mean = sum / double(band.High - band.Low + 1);
    if (m[best] < ClearPeak * mean || best == band.Low || best == band.High) return 0;
    // A partial with a neighbour of half its height within a semitone (a vibrato's sidebands,
    // a chorus of two voices) has no single pitch to compare.
    const double hz = double(best) * BinHz;
    const size_t low = std::max(band.Low, size_t(hz * std::exp2(-IsolationCents / 1200) / BinHz));
    const size_t high = std::min(band.High, size_t(hz * std::exp2(IsolationCents / 1200) / BinHz) + 1);
    for (size_t k = low + 1; k < high; ++k)
        if (k != best && m[k] >= m[k - 1] && m[k] >= m[k + 1] && m[k] >= 0.5 * m[best]) return 0;
    return best;
}

// The strongest local peak within SearchCents of hz, as a frequency; 0 when there is none.
double PeakNear(const std::vector<double>& m, double hz) {
    const Band band;
    const size_t low = std::max(band.Low, size_t(hz * std::exp2(-SearchCents / 1200) / BinHz));
    const size_t high = std::min(band.High, size_t(hz * std::exp2(SearchCents / 1200) / BinHz) + 1);
    const double strongest =
        *std::max_element(m.begin() + std::ptrdiff_t(band.Low), m.begin() + std::ptrdiff_t(band.High) + 1);
    size_t best = 0;
    for (size_t k = low + 1; k < high; ++k)
        if (m[k] >= m[k - 1] && m[k] >= m[k + 1] && (best == 0 || m[k] > m[best])) best = k;
    if (best == 0 || m[best] < PresentPeak * strongest) return 0;
    return PeakBin(m, best) * BinHz;
}

// Onset strength: the rise of the log spectrum (up to 8 kHz) from one short frame to the next,
// summed over the bins. Frames of 1024 samples every 128 (2.9 ms); the logarithm's floor is
// relative to the render's loudest bin, so the strength does not depend on the render's gain.
constexpr size_t OnsetFrame = 1024, OnsetHop = 128;
std::vector<double> OnsetStrength(const std::vector<int16_t>& samples, int seconds) {
    const size_t frames = size_t(seconds) * SampleRate / OnsetHop;
    const size_t bins = size_t(8000.0 * OnsetFrame / SampleRate);
    std::vector<std::vector<double>> spectra(frames);
    double loudest = 0;
    for (size_t f = 0; f < frames; ++f) {
        std::vector<double> left = Spectrum(samples, 0, f * OnsetHop, OnsetFrame, OnsetFrame);
        const std::vector<double> right = Spectrum(samples, 1, f * OnsetHop, OnsetFrame, OnsetFrame);
        left.resize(bins);
        for (size_t k = 0; k < bins; ++k) left[k] += right[k];
        loudest = std::max(loudest, *std::max_element(left.begin(), left.end()));
        spectra[f] = std::move(left);
    }
    const double floor = std::max(loudest, 1.0) * 1e-3;
    std::vector<double> strength(frames);
    for (size_t f = 1; f < frames; ++f)
        for (size_t k = 0; k < bins; ++k)
            strength[f] +=
                std::max(0.0, std::log(spectra[f][k] + floor) - std::log(spectra[f - 1][k] + floor));
    return strength;
}

} // namespace

std::vector<int16_t> ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return {};
    bool stereo16 = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        const size_t body = std::min<size_t>(size, bytes.size() - at - 8);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && body >= 16) {
            uint16_t format, channels, bits;
            uint32_t rate;
            std::memcpy(&format, &bytes[at + 8], 2);
            std::memcpy(&channels, &bytes[at + 10], 2);
            std::memcpy(&rate, &bytes[at + 12], 4);
            std::memcpy(&bits, &bytes[at + 22], 2);
            stereo16 = format == 1 && channels == 2 && bits == 16 && rate == uint32_t(SampleRate);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            if (!stereo16) return {};
            std::vector<int16_t> samples(body / 4 * 2);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
    const auto put = [](std::ofstream& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(char(value >> (8 * i)));
    };
    std::ofstream out(path, std::ios::binary);
    const uint32_t data = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    put(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 2, 2);
    put(out, SampleRate, 4);
    put(out, SampleRate * 4, 4);
    put(out, 4, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, data, 4);
    for (int16_t s : samples) put(out, uint16_t(s), 2);
}

double PitchResult::WithinShare(double cents) const {
    if (Cents.empty()) return 0;
    return double(std::count_if(Cents.begin(), Cents.end(), [&](double c) { return std::abs(c) <= cents; })) /
           double(Cents.size());
}

double PitchResult::MedianCents() const {
    return Median(Cents);
}

PitchResult ComparePitch(const std::vector<int16_t>& theirs, const std::vector<int16_t>& ours, int seconds) {
    PitchResult result;
    for (int second = 0; second < seconds; ++second) {
        const size_t first = size_t(second) * SampleRate;
        for (int side = 0; side < 2; ++side) {
            if (Rms(theirs, side, first, SampleRate) < AudibleRms ||
                Rms(ours, side, first, SampleRate) < AudibleRms)
                continue;
            const std::vector<double> t = Spectrum(theirs, side, first, SampleRate, PitchFft);
            const std::vector<double> o = Spectrum(ours, side, first, SampleRate, PitchFft);
            // Each render's strongest partial, found again in the other one.
            for (int direction = 0; direction < 2; ++direction) {
                const std::vector<double>& from = direction == 0 ? t : o;
                const std::vector<double>& to = direction == 0 ? o : t;
                const size_t k = StrongestPartial(from);
                if (k == 0) continue;
                const double hz = PeakBin(from, k) * BinHz, found = PeakNear(to, hz);
                ++result.Compared;
                if (found == 0) {
                    ++result.Unmatched;
                    continue;
                }
                const double cents = 1200 * std::log2(found / hz);
                result.Cents.push_back(direction == 0 ? cents : -cents);
                result.Where.push_back({second, side, hz});
            }
        }
    }
    return result;
}

double TempoResult::LargestOffsetMs() const {
    double largest = 0;
    for (double offset : OffsetMs)
        if (std::abs(offset) > std::abs(largest)) largest = offset;
    return largest;
}

TempoResult CompareTempo(const std::vector<int16_t>& theirs, const std::vector<int16_t>& ours, int seconds,
                         double windowSeconds) {
    const std::vector<double> t = OnsetStrength(theirs, seconds), o = OnsetStrength(ours, seconds);
    const double hopMs = 1000.0 * OnsetHop / SampleRate;
    // Offsets up to 400 ms either way are looked for.
    const ptrdiff_t most = ptrdiff_t(400 / hopMs);
    const ptrdiff_t window = ptrdiff_t(windowSeconds * SampleRate / OnsetHop);
    const auto spread = [](const std::vector<double>& v, ptrdiff_t from, ptrdiff_t count) {
        double mean = 0, square = 0;
        for (ptrdiff_t i = from; i < from + count; ++i) mean += v[size_t(i)];
        mean /= double(count);
        for (ptrdiff_t i = from; i < from + count; ++i)
            square += (v[size_t(i)] - mean) * (v[size_t(i)] - mean);
        return std::sqrt(square / double(count));
    };
    const double overall = spread(t, 0, ptrdiff_t(t.size()));
    TempoResult result;
    for (ptrdiff_t from = 0; from + window <= ptrdiff_t(t.size()); from += window) {
        // A window in which their render starts no notes says nothing.
        if (spread(t, from, window) < 0.25 * overall) continue;
        double tMean = 0;
        for (ptrdiff_t i = from; i < from + window; ++i) tMean += t[size_t(i)];
        tMean /= double(window);
        std::vector<double> score(size_t(2 * most + 1));
        for (ptrdiff_t lag = -most; lag <= most; ++lag) {
            double sum = 0, oMean = 0;
            ptrdiff_t count = 0;
            for (ptrdiff_t i = from; i < from + window; ++i)
                if (i + lag >= 0 && i + lag < ptrdiff_t(o.size())) oMean += o[size_t(i + lag)], ++count;
            oMean /= double(std::max<ptrdiff_t>(count, 1));
            for (ptrdiff_t i = from; i < from + window; ++i)
                if (i + lag >= 0 && i + lag < ptrdiff_t(o.size()))
                    sum += (t[size_t(i)] - tMean) * (o[size_t(i + lag)] - oMean);
            score[size_t(lag + most)] = sum;
        }
        const size_t best = size_t(std::max_element(score.begin(), score.end()) - score.begin());
        double lag = double(best) - double(most);
        if (best > 0 && best + 1 < score.size()) {
            const double a = score[best - 1], b = score[best], c = score[best + 1];
            const double d = a - 2 * b + c;
            if (d < 0) lag += 0.5 * (a - c) / d;
        }
        result.WindowStart.push_back(double(from) * OnsetHop / SampleRate);
        result.OffsetMs.push_back(lag * hopMs);
    }
    return result;
}

double BalanceResult::LargestDifferenceDb() const {
    double largest = 0;
    for (size_t i = 0; i < Second.size(); ++i) largest = std::max(largest, std::abs(OursDb[i] - TheirsDb[i]));
    return largest;
}

double BalanceResult::MedianDifferenceDb() const {
    std::vector<double> differences;
    for (size_t i = 0; i < Second.size(); ++i) differences.push_back(OursDb[i] - TheirsDb[i]);
    return Median(differences);
}

BalanceResult CompareBalance(const std::vector<int16_t>& theirs, const std::vector<int16_t>& ours,
                             int seconds) {
    const auto leftOverRight = [](const std::vector<int16_t>& samples, size_t first, double& louder) {
        const double left = Rms(samples, 0, first, SampleRate), right = Rms(samples, 1, first, SampleRate);
        louder = std::max(left, right);
        const double floor = louder * 0.01;
        return 20 * std::log10(std::max(left, floor) / std::max(right, floor));
    };
    BalanceResult result;
    for (int second = 0; second < seconds; ++second) {
        const size_t first = size_t(second) * SampleRate;
        double tLouder, oLouder;
        const double t = leftOverRight(theirs, first, tLouder), o = leftOverRight(ours, first, oLouder);
        if (tLouder < AudibleRms || oLouder < AudibleRms) continue;
        result.Second.push_back(second);
        result.TheirsDb.push_back(t);
        result.OursDb.push_back(o);
    }
    return result;
}

std::string Describe(const PitchResult& pitch) {
    std::ostringstream out;
    out.precision(3);
    out << "pitch: " << pitch.Compared << " partials, " << pitch.Unmatched << " unmatched, median "
        << pitch.MedianCents() << " cents, " << 100 * pitch.WithinShare(5) << "% within 5 cents; outside:";
    for (size_t i = 0; i < pitch.Cents.size(); ++i)
        if (std::abs(pitch.Cents[i]) > 5)
            out << ' ' << pitch.Where[i].Second << "s " << (pitch.Where[i].Side ? "right " : "left ")
                << pitch.Where[i].Hz << " Hz: " << std::round(pitch.Cents[i] * 10) / 10 << ';';
    return out.str();
}

std::string Describe(const TempoResult& tempo) {
    std::ostringstream out;
    out.precision(3);
    out << "tempo: offsets (ms) by window:";
    for (size_t i = 0; i < tempo.OffsetMs.size(); ++i)
        out << ' ' << tempo.WindowStart[i] << "s:" << std::round(tempo.OffsetMs[i] * 10) / 10;
    return out.str();
}

std::string Describe(const BalanceResult& balance) {
    std::ostringstream out;
    out.precision(3);
    out << "balance: left over right (dB), theirs/ours by second:";
    for (size_t i = 0; i < balance.Second.size(); ++i)
        out << ' ' << balance.Second[i] << ':' << std::round(balance.TheirsDb[i] * 10) / 10 << '/'
            << std::round(balance.OursDb[i] * 10) / 10;
    return out.str();
}

} // namespace render_comparison
