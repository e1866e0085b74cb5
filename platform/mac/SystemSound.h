#pragma once

// The desktop's named alert sounds, made here rather than read from a sound theme: "Hero" is a
// short rising chime that tells a long job has ended. Played through the same SDL output as the
// players, on a device of its own.

#include "AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace mac {

// 44100 Hz 16-bit stereo samples of the named sound; empty for a name we do not know.
std::vector<int16_t> systemSoundSamples(const std::string& name);

class SystemSound {
  public:
    SystemSound() = default;
    ~SystemSound() { stop(); }
    SystemSound(const SystemSound&) = delete;
    SystemSound& operator=(const SystemSound&) = delete;

    // Starts the named sound; false for an unknown name or when no sound device opens.
    bool play(const std::string& name);
    // Closes the device; call it once the sound has had its time (durationMs).
    void stop();
    int durationMs() const { return int(samples.size() / 2 * 1000 / 44100); }

  private:
    AudioOutput output;
    std::vector<int16_t> samples;
    std::atomic<size_t> next{0}; // next sample, advanced by the output thread
};

} // namespace mac
