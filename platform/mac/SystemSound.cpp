#include "SystemSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mac {

namespace {

constexpr int kRate = 44100;

// One bell-like note: a fundamental with a softer octave, a quick attack and an exponential decay.
void addNote(std::vector<int16_t>& stereo, double startSeconds, double seconds, double frequency) {
    const size_t first = size_t(startSeconds * kRate);
    const size_t count = size_t(seconds * kRate);
    if (stereo.size() < (first + count) * 2) stereo.resize((first + count) * 2, 0);
    constexpr double pi = 3.14159265358979323846;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        const double attack = std::min(1.0, t / 0.005);
        const double release = std::min(1.0, double(count - i) / (0.01 * kRate)); // no click at the end
        const double envelope = attack * release * std::exp(-t * 6.0);
        const double wave = std::sin(2 * pi * frequency * t) + 0.3 * std::sin(4 * pi * frequency * t);
        const int value = int(std::lround(9000.0 * envelope * wave));
        for (size_t channel = 0; channel < 2; ++channel) {
            int16_t& sample = stereo[(first + i) * 2 + channel];
            sample = int16_t(std::clamp(sample + value, -32768, 32767));
        }
    }
}

} // namespace

std::vector<int16_t> systemSoundSamples(const std::string& name) {
    std::vector<int16_t> stereo;
    if (name == "Hero") {
        addNote(stereo, 0.0, 0.25, 523.25);  // C5
        addNote(stereo, 0.12, 0.25, 659.25); // E5
        addNote(stereo, 0.24, 0.5, 783.99);  // G5
    }
    return stereo;
}

bool SystemSound::play(const std::string& name) {
    stop();
    samples = systemSoundSamples(name);
    if (samples.empty()) return false;
    next.store(0);
    std::string failure;
    return output.start(
        {},
        [this](void* buffer, uint32_t bytes) {
            auto* out = static_cast<int16_t*>(buffer);
            const size_t wanted = bytes / sizeof(int16_t);
            const size_t at = next.load();
            const size_t taken = at < samples.size() ? std::min(wanted, samples.size() - at) : 0;
            std::memcpy(out, samples.data() + at, taken * sizeof(int16_t));
            std::memset(out + taken, 0, (wanted - taken) * sizeof(int16_t));
            next.store(at + taken);
        },
        failure, std::chrono::milliseconds(250)); // a stalled sound server does not hold the caller
}

void SystemSound::stop() {
    output.close(); // the output thread has left the samples when it returns
}

} // namespace mac
